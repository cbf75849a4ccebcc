/*
 * Converts item values between their plain form and the form they take in a report, and splits
 * texts into lines. EscapeItemValue and RestoreItemValue both split with SplitAnyLineEnd, so CR
 * LF, a lone LF and a lone CR each end one line, and both swap ": " and ":_" through ReplaceAll.
 * IsItemLine tells an item's first line from the further lines of its value, which start with more
 * blanks.
 */
#include "reporter/handling/log/item_value.h"

#include <vector>

namespace rudevudid::capture {

std::vector<std::string_view> SplitCrLfLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(kCrLf, start);
        // With no CR LF left, end is npos and substr takes the rest, so "a\r\n" gives "a" and an
        // empty last line.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + kCrLf.size();
    }
}
namespace {

bool IsControlOrBlank(char c) {
    // Compared as unsigned, so bytes from 128 up count as text and are never trimmed.
    return static_cast<unsigned char>(c) <= ' ';
}

std::vector<std::string_view> SplitAnyLineEnd(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        // A CR directly followed by LF is one line end; a lone CR or LF is one each, so "a\r\r\nb"
        // gives "a", "" and "b".
        start = end + (text.compare(end, 2, kCrLf) == 0 ? 2 : 1);
    }
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

bool IsItemLine(std::string_view line) {
    if (!line.starts_with("  ")) {
        return false;
    }
    const std::size_t numberEnd = line.find(' ', 2);
    const std::size_t dot = line.find('.', 2);
    // For "  2.7 X" the first blank after the number is at 5 and the dot at 3, with only digits
    // and dots between them. A line with three leading blanks has its first blank at 2 and fails.
    return numberEnd != std::string_view::npos && dot > 2 && dot < numberEnd &&
           numberEnd > dot + 1 && line.find_first_not_of("0123456789.", 2) == numberEnd;
}

std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && IsControlOrBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsControlOrBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string EscapeItemValue(std::string_view value, std::size_t indent) {
    if (value.find_first_of("\r\n") == std::string_view::npos) {
        return std::string(value);
    }
    std::string escaped;
    bool first = true;
    for (std::string_view line : SplitAnyLineEnd(value)) {
        if (!first) {
            escaped.append(kCrLf);
            escaped.append(indent, ' ');
        }
        first = false;
        if (line.find_first_not_of(' ') == std::string_view::npos) {
            escaped.push_back('.');
            continue;
        }
        std::string text(line);
        ReplaceAll(text, ": ", ":_");
        escaped.append(text);
    }
    return escaped;
}

std::string RestoreItemValue(std::string_view escaped) {
    std::string value;
    bool first = true;
    for (std::string_view line : SplitAnyLineEnd(escaped)) {
        if (!first) {
            value.append(kCrLf);
        }
        first = false;
        const std::size_t textStart = line.find_first_not_of(' ');
        line = textStart == std::string_view::npos ? std::string_view() : line.substr(textStart);
        // Escaping "a\n\nb: c" with indent 1 gives "a\r\n .\r\n b:_c", and this loop reads it back
        // as "a\r\n\r\nb: c".
        if (line == ".") {
            continue;
        }
        std::string text(line);
        ReplaceAll(text, ":_", ": ");
        value.append(text);
    }
    return std::string(TrimControls(value));
}

}  // namespace rudevudid::capture
