#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// Where a numbered item's value stands in a report text (offsets into that text).
struct ItemPlace {
    std::size_t lineStart;   // the item line's first blank
    std::size_t valueStart;  // right after the item's ": "
    std::size_t valueEnd;    // the CR LF that ends the value's last line (or the text's end)
};

// Finds the first item line "  <item> ...: value" that follows a line end. The value goes on
// over every further line up to an empty line or the next item line (two blanks and a
// non-blank fourth character). Nothing is found when the item line has no ": ".
std::optional<ItemPlace> FindItem(std::string_view text, std::string_view item);

// The item's value with its escapes restored; empty when the item is missing.
std::string GetItem(std::string_view text, std::string_view item);

// Whether the item is present and its value, written as an item value of that line, is
// exactly `value`.
bool ItemHasValue(std::string_view text, std::string_view item, std::string_view value);

// Replaces the value of a present item, or inserts a missing item "group.n" as the last line of
// its group, its label padded so that its ": " stands in the column of the group's other
// items. The value is written escaped and indented to its value column. Returns false when
// nothing was changed: a missing item without "." or whose group has none of the items 1 to 19.
bool SetItem(std::string& text, std::string_view item, std::string_view value,
             std::string_view label);

}  // namespace rudevudid::capture
