#include "reporter/handling/log/entry_items.h"

#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {
namespace {

// Whether the line starting at `at` ends a value: an empty line or the next item line.
bool EndsValue(std::string_view text, std::size_t at) {
    const std::string_view line = text.substr(at);
    if (line.starts_with(kCrLf)) {
        return true;
    }
    return line.starts_with("  ") && line.size() > 3 && line[3] != ' ' && line[3] != '\r';
}

}  // namespace

std::optional<ItemPlace> FindItem(std::string_view text, std::string_view item) {
    if (item.empty()) {
        return std::nullopt;
    }
    const std::string header = std::string(kCrLf) + "  " + std::string(item) + " ";
    const std::size_t found = text.find(header);
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    ItemPlace place{};
    place.lineStart = found + kCrLf.size();
    std::size_t lineEnd = text.find(kCrLf, place.lineStart);
    if (lineEnd == std::string_view::npos) {
        lineEnd = text.size();
    }
    const std::size_t separator = text.substr(0, lineEnd).find(": ", found + header.size());
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    place.valueStart = separator + 2;
    while (lineEnd < text.size() && !EndsValue(text, lineEnd + kCrLf.size())) {
        const std::size_t next = text.find(kCrLf, lineEnd + kCrLf.size());
        lineEnd = next == std::string_view::npos ? text.size() : next;
    }
    place.valueEnd = lineEnd;
    return place;
}

std::string GetItem(std::string_view text, std::string_view item) {
    const std::optional<ItemPlace> place = FindItem(text, item);
    if (!place) {
        return {};
    }
    return RestoreItemValue(text.substr(place->valueStart, place->valueEnd - place->valueStart));
}

bool ItemHasValue(std::string_view text, std::string_view item, std::string_view value) {
    const std::optional<ItemPlace> place = FindItem(text, item);
    if (!place) {
        return false;
    }
    const std::string written =
        EscapeItemValue(value, place->valueStart - place->lineStart) + std::string(kCrLf);
    return text.substr(place->valueStart).starts_with(written);
}

bool SetItem(std::string& text, std::string_view item, std::string_view value,
             std::string_view label) {
    if (const std::optional<ItemPlace> place = FindItem(text, item)) {
        text.replace(place->valueStart, place->valueEnd - place->valueStart,
                     EscapeItemValue(value, place->valueStart - place->lineStart));
        return true;
    }
    const std::size_t dot = item.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string group(item.substr(0, dot + 1));
    std::optional<ItemPlace> last;
    for (int number = 1; number <= 19; ++number) {
        if (auto place = FindItem(text, group + std::to_string(number))) {
            last = place;
        }
    }
    if (!last) {
        return false;
    }
    const std::size_t groupEnd = text.find(std::string(kCrLf) + std::string(kCrLf), last->valueEnd);
    if (groupEnd == std::string::npos) {
        return false;
    }
    // The width from an item's number to its ": ", the same for every item of the group.
    const std::size_t width = last->valueStart - 2 - (last->lineStart + 2);
    std::string line = "  " + std::string(item) + " " + std::string(label);
    if (line.size() < 2 + width) {
        line.append(2 + width - line.size(), ' ');
    }
    line.append(": ");
    line.append(EscapeItemValue(value, line.size()));
    line.append(kCrLf);
    text.insert(groupEnd + kCrLf.size(), line);
    return true;
}

}  // namespace rudevudid::capture
