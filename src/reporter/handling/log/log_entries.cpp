#include "reporter/handling/log/log_entries.h"

#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {
namespace {

std::string NormaliseLineEnds(std::string_view content) {
    std::string text;
    text.reserve(content.size() + content.size() / 16 + kEntryEnd.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r') {
            text.append(kCrLf);
            if (i + 1 < content.size() && content[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            text.append(kCrLf);
        } else {
            text.push_back(c);
        }
    }
    return text;
}

}  // namespace

std::vector<std::string> CutLogEntries(std::string_view content) {
    std::vector<std::string> entries;
    if (content.size() < 6) {
        return entries;
    }
    // A log that does not end like a written one may have been cut off, or edited by hand with
    // fewer empty lines after its last entry: that entry counts when its last line ends with a
    // line end, whatever follows it.
    std::string text = NormaliseLineEnds(content);
    const std::string separator = std::string(kEntryEnd) + std::string(kCrLf);
    if (!text.ends_with(separator)) {
        text.append(kEntryEnd);
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            break;
        }
        std::string entry = text.substr(start, end - start);
        start = end + separator.size();
        while (text.compare(start, kCrLf.size(), kCrLf) == 0) {
            start += kCrLf.size();
        }
        if (entry.find("-\r\n|") != std::string::npos) {
            entries.push_back(std::move(entry.append(kEntryEnd)));
        }
    }
    return entries;
}

}  // namespace rudevudid::capture
