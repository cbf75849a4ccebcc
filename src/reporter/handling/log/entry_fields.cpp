#include "reporter/handling/log/entry_fields.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {

std::vector<std::string_view> SectionLines(std::string_view section) {
    return section.empty() ? std::vector<std::string_view>{} : SplitCrLfLines(section);
}

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string_view> BlankSeparatedWords(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find(' '), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

std::vector<std::vector<std::string>> EntryTableRows(std::string_view table) {
    const std::vector<std::string_view> lines = SectionLines(table);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.starts_with("|-")) {
            continue;
        }
        if (line.starts_with("|")) {
            line.remove_prefix(1);
        }
        std::vector<std::string> fields;
        for (;;) {
            const std::size_t bar = line.find('|');
            fields.emplace_back(TrimBlanks(line.substr(0, bar)));
            if (bar == std::string_view::npos) {
                break;
            }
            line.remove_prefix(bar + 1);
        }
        if (fields.size() > 1 && fields.back().empty()) {
            fields.pop_back();
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

ThreadHeader ParseThreadHeader(std::string_view header) {
    ThreadHeader parsed;
    const std::size_t colon = header.find(": ");
    std::string_view rest = colon == std::string_view::npos ? "" : header.substr(colon + 2);
    std::array<std::string*, 3> values{&parsed.id, &parsed.priority, &parsed.className};
    for (std::size_t part = 0; !rest.empty(); ++part) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view text = TrimBlanks(rest.substr(0, semicolon));
        if (part < values.size()) {
            const std::size_t equals = text.find('=');
            *values[part] = equals == std::string_view::npos ? "" : text.substr(equals + 1);
        } else {
            parsed.mainThread = true;
        }
        rest = semicolon == std::string_view::npos ? "" : rest.substr(semicolon + 1);
    }
    return parsed;
}

std::vector<GeneralGroup> ReadGeneralGroups(std::string_view general) {
    std::vector<GeneralGroup> groups;
    std::optional<std::string> value;  // the raw lines of the item being read
    const auto closeItem = [&] {
        if (value && !groups.empty() && !groups.back().items.empty()) {
            groups.back().items.back().value = RestoreItemValue(*value);
        }
        value.reset();
    };
    const std::vector<std::string_view> lines = SectionLines(general);
    bool groupOpen = false;
    bool afterEmpty = true;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view trimmed = TrimBlanks(line);
        if (trimmed.empty()) {
            closeItem();
            groupOpen = false;
            afterEmpty = true;
            continue;
        }
        if (!groupOpen && afterEmpty && line.ends_with(":")) {
            groups.push_back({std::string(line.substr(0, line.size() - 1)), {}});
            groupOpen = true;
            afterEmpty = false;
            ++i;  // the dash line
            continue;
        }
        afterEmpty = false;
        // Item lines are told by their number, so that a value's later line ending in ":"
        // stays part of the value.
        const std::size_t separator = trimmed.find(": ");
        if (groupOpen && IsItemLine(line) &&
            (separator != std::string_view::npos || trimmed.ends_with(":"))) {
            closeItem();
            const std::size_t labelEnd =
                separator != std::string_view::npos ? separator : trimmed.size() - 1;
            const std::size_t blank = std::min(trimmed.find(' '), labelEnd);
            groups.back().items.push_back(
                {std::string(trimmed.substr(0, blank)),
                 std::string(TrimBlanks(trimmed.substr(blank, labelEnd - blank))),
                 {}});
            value = std::string(separator != std::string_view::npos ? trimmed.substr(separator + 2)
                                                                    : std::string_view());
        } else if (value) {
            value->append(kCrLf).append(line);
        }
    }
    closeItem();
    return groups;
}

std::map<std::string, std::string, std::less<>> ReadCpuRegisters(std::string_view cpu) {
    const std::vector<std::string_view> lines = SectionLines(cpu);
    std::map<std::string, std::string, std::less<>> registers;
    for (std::size_t line = 2; line < lines.size() && !lines[line].empty(); ++line) {
        // "NAME: value   NAME: value": a word ending in ":" names the register of the next word.
        const std::vector<std::string_view> words = BlankSeparatedWords(lines[line]);
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i].size() > 1 && words[i].ends_with(":") && !words[i + 1].ends_with(":") &&
                words[i + 1] != "????") {
                registers.emplace(words[i].substr(0, words[i].size() - 1), words[i + 1]);
            }
        }
    }
    return registers;
}

}  // namespace rudevudid::capture
