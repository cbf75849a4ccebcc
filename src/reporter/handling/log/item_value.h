#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

// The line end of every text the reporter writes: reports, the log and its XML form.
inline constexpr std::string_view kCrLf = "\r\n";

// The lines of a text whose lines end in CR LF; the text after the last CR LF is the last line
// (empty when the text ends in CR LF, and the only one of an empty text).
std::vector<std::string_view> SplitCrLfLines(std::string_view text);

// A value as it stands in an item line. A value with line breaks (CR LF, LF or CR) is split
// into lines: every ": " becomes ":_" so that no later line can pass for the item separator,
// every empty or blank line becomes "." so that it cannot end the item, and every line after
// the first is prefixed with `indent` blanks. A value without line breaks stays as it is.
std::string EscapeItemValue(std::string_view value, std::size_t indent);

// The inverse of EscapeItemValue for the lines of a value as read from an item: leading blanks
// of every line are removed, ":_" becomes ": " again, a line holding only "." becomes empty,
// and blanks and control characters are trimmed from both ends of the whole value.
std::string RestoreItemValue(std::string_view escaped);

// Whether `line` is the first line of an item: two blanks, its number "group.item" and a blank.
// Later lines of a value begin with more blanks.
bool IsItemLine(std::string_view line);

// Removes blanks and control characters (bytes up to 32) from both ends; bytes of UTF-8
// sequences are never touched.
std::string_view TrimControls(std::string_view text);

}  // namespace rudevudid::capture
