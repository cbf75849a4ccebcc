/*
 * Collects groups and items as raw CR LF lines in one text and lays them out only when asked.
 * AddGroup and AddItem append unaligned lines, with an empty line between groups and a single "-"
 * as a dash line. GetGroupText splits the text again at empty lines and hands each group to
 * AlignGroup, which pads the labels and redraws the dash line.
 */
#include "reporter/handling/log/log_item.h"

#include <algorithm>
#include <vector>

#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {
namespace {

// Aligns one group (title, dash line, item and continuation lines) in place.
void AlignGroup(std::vector<std::string>& group) {
    std::size_t column = 0;
    // Index 0 is the title and 1 the dash line, so items start at 2. For "  1.1 A: x" and "  1.2
    // Long: y" the separators stand at 7 and 10; the column becomes 10 and the first line gets 3
    // blanks.
    for (std::size_t i = 2; i < group.size(); ++i) {
        const std::size_t separator = group[i].find(": ");
        if (IsItemLine(group[i]) && separator != std::string::npos) {
            column = std::max(column, separator);
        }
    }
    for (std::size_t i = 2; i < group.size(); ++i) {
        std::string& line = group[i];
        const std::size_t separator = line.find(": ");
        if (IsItemLine(line)) {
            if (separator != std::string::npos) {
                line.insert(separator, column - separator, ' ');
            }
        } else {
            // A continuation line carries one blank; its text starts in the value column.
            line.insert(0, column + 1, ' ');
        }
    }
    std::size_t longest = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (i != 1) {
            longest = std::max(longest, group[i].size());
        }
    }
    // Drawn last, from the padded lines, as long as the longest other line, the title included.
    group[1].assign(longest, '-');
}

}  // namespace

TLogItem::TLogItem(std::int32_t baseGroupNumber)
    : BaseGroupNumber(baseGroupNumber), groupNumber(baseGroupNumber) {}

void TLogItem::Clear() {
    text.clear();
    groupNumber = BaseGroupNumber;
    itemNumber = 0;
}

void TLogItem::AddGroup(std::string_view title) {
    ++groupNumber;
    itemNumber = 0;
    if (!text.empty()) {
        text.append(kCrLf).append(kCrLf);
    }
    text.append(title).append(":").append(kCrLf).append("-");
}

void TLogItem::AddItem(std::string_view label, std::string_view value, bool visible) {
    ++itemNumber;
    if (!visible) {
        return;
    }
    // Indent 1 gives later value lines one leading blank, which AlignGroup widens to the value
    // column. Escaping also turns empty value lines into ".", so the only empty lines in text are
    // those between groups, where GetGroupText splits.
    text.append(kCrLf)
        .append("  ")
        .append(std::to_string(groupNumber))
        .append(".")
        .append(std::to_string(itemNumber))
        .append(" ")
        .append(label)
        .append(": ")
        .append(EscapeItemValue(value, 1));
}

std::string TLogItem::GetGroupText() const {
    if (text.empty()) {
        return {};
    }
    std::vector<std::vector<std::string>> groups(1);
    for (std::string_view line : SplitCrLfLines(text)) {
        if (line.empty()) {
            groups.emplace_back();
        } else {
            groups.back().emplace_back(line);
        }
    }
    std::string result;
    for (std::vector<std::string>& group : groups) {
        if (group.size() <= 2) {
            continue;  // title and dash line only: no item of the group is shown
        }
        AlignGroup(group);
        if (!result.empty()) {
            result.append(kCrLf);
        }
        for (const std::string& line : group) {
            result.append(line).append(kCrLf);
        }
    }
    return result;
}

}  // namespace rudevudid::capture
