#include "reporter/handling/log/entry_sections.h"

#include <optional>
#include <vector>

#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {
namespace {

using Lines = std::vector<std::string_view>;

std::string Join(const Lines& lines, std::size_t first, std::size_t end) {
    std::string text;
    for (std::size_t i = first; i < end && i < lines.size(); ++i) {
        if (i != first) {
            text.append(kCrLf);
        }
        text.append(lines[i]);
    }
    return text;
}

bool LineStartsWith(const Lines& lines, std::size_t i, char c) {
    return i < lines.size() && !lines[i].empty() && lines[i].front() == c;
}

bool LineEndsWith(const Lines& lines, std::size_t i, char c) {
    return i < lines.size() && !lines[i].empty() && lines[i].back() == c;
}

bool IsTableStart(const Lines& lines, std::size_t i) {
    return LineEndsWith(lines, i, '-') && LineStartsWith(lines, i + 1, '|');
}

bool IsSectionTitle(const Lines& lines, std::size_t i) {
    return LineEndsWith(lines, i, ':') && LineStartsWith(lines, i + 1, '-');
}

bool IsEmpty(const Lines& lines, std::size_t i) {
    return i < lines.size() && lines[i].empty();
}

// The bottom border of the table whose top border is line `top`: the first dash line that is
// followed by an empty line.
std::size_t TableEnd(const Lines& lines, std::size_t top) {
    for (std::size_t i = top; i < lines.size(); ++i) {
        if (LineEndsWith(lines, i, '-') && IsEmpty(lines, i + 1)) {
            return i;
        }
    }
    return lines.size();
}

std::string TableFrom(const Lines& lines, std::size_t top) {
    return Join(lines, top, TableEnd(lines, top) + 1);
}

// The lines under a section title's dash line, up to the next empty line.
std::string ListingUnder(const Lines& lines, std::size_t title) {
    std::size_t end = title + 2;
    while (end < lines.size() && !lines[end].empty()) {
        ++end;
    }
    return Join(lines, title + 2, end);
}

}  // namespace

EntrySections CutEntrySections(std::string_view entry, std::string_view version) {
    EntrySections sections;
    const Lines lines = SplitCrLfLines(entry);
    std::optional<std::size_t> table;
    for (std::size_t i = 0; i < lines.size() && !table; ++i) {
        if (IsTableStart(lines, i)) {
            table = i;
        }
    }
    if (!table) {
        return sections;
    }
    if (*table > 0) {
        std::string general = Join(lines, 0, *table - 1);
        const std::size_t last = general.find_last_not_of(" \r\n");
        general.resize(last == std::string::npos ? 0 : last + 1);
        sections.general = std::move(general);
    }
    sections.callStack = TableFrom(lines, *table);

    std::vector<std::size_t> titles;
    for (std::size_t i = TableEnd(lines, *table) + 1; i < lines.size(); ++i) {
        if (IsSectionTitle(lines, i)) {
            titles.push_back(i);
        }
    }
    const auto tableUnder = [&](std::size_t n) {
        if (titles.size() <= n || !LineStartsWith(lines, titles[n] + 2, '|')) {
            return std::string();
        }
        return TableFrom(lines, titles[n] + 1);
    };
    sections.modules = tableUnder(0);
    const bool below5 = VersionBelow(version, "5.0");
    const bool below6 = VersionBelow(version, "6.0");
    if (!below6) {
        sections.processes = tableUnder(1);
    }
    if (titles.size() > 2 && !below6) {
        sections.assembler = ListingUnder(lines, titles[2]);
    }

    // The CPU text follows the second (before 6.0) or the fourth empty line after the call
    // stack's start and holds one empty line of its own.
    std::vector<std::size_t> empties;
    for (std::size_t i = *table; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            empties.push_back(i);
        }
    }
    const std::size_t before = below6 ? 2 : 4;
    if (empties.size() >= before) {
        const std::size_t start = empties[before - 1] + 1;
        const std::size_t end = empties.size() >= before + 2 ? empties[before + 1] : lines.size();
        std::string cpu = Join(lines, start, end);
        if (cpu.find("EAX") != std::string::npos || cpu.find("RAX") != std::string::npos) {
            sections.cpu = std::move(cpu);
        }
        // Reports before 5.0 end with the steps to reproduce, under the first title after the
        // CPU text (the titles inside the CPU text are not theirs).
        for (std::size_t i = end; below5 && i < lines.size(); ++i) {
            if (IsSectionTitle(lines, i)) {
                sections.steps = ListingUnder(lines, i);
                break;
            }
        }
    }
    return sections;
}

}  // namespace rudevudid::capture
