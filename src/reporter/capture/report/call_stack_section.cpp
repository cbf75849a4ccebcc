/*
 * Builds the text of the call-stack section: header lines for thread groups and leak groups, a
 * priority name from a scheduling policy and nice value, and the table of stack entries. Every
 * caption comes from a numbered report text, so the words follow the report's texts. The group
 * headers are computed elsewhere and carried in each entry's groupHeader, which
 * CallStackSectionText hands to the table.
 */
#include "reporter/capture/report/call_stack_section.h"

#include <sched.h>

#include "reporter/capture/report/hex_address.h"
#include "reporter/capture/report/report_table.h"

namespace rudevudid::capture {

std::string ThreadGroupHeader(ThreadGroupKind kind, std::uint32_t threadId,
                              std::string_view priority, std::string_view className,
                              bool mainThread, const ReportTexts& texts) {
    std::string header;
    switch (kind) {
        case ThreadGroupKind::kException:
            // Only the group of the thread that raised the exception starts with an asterisk.
            header = "*" + texts(99);
            break;
        case ThreadGroupKind::kRunning:
            header = texts(100);
            break;
        case ThreadGroupKind::kCalling:
            header = texts(101);
            break;
    }
    header += ": " + texts(102) + "=" + std::to_string(threadId) + "; " + texts(103) + "=" +
              std::string(priority) + "; " + texts(104) + "=" + std::string(className);
    if (mainThread) {
        header += "; [" + texts(98) + "]";
    }
    return header;
}

std::string LeakGroupHeader(std::string_view type, std::uint64_t totalSize, std::uint64_t count,
                            const ReportTexts& texts) {
    // An empty type or "Data" is shown with the caption texts(106) instead of its own name; the
    // header starts with "+".
    return "+" + texts(105) + ": " + texts(107) + "=" +
           (type.empty() || type == "Data" ? texts(106) : std::string(type)) + "; " + texts(108) +
           "=" + std::to_string(totalSize) + "; " + texts(109) + "=" + std::to_string(count);
}

std::string ThreadPriorityName(int policy, int nice) {
    // Real-time policies win over nice: a FIFO thread with nice 10 still gives "Time Critical".
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        return "Time Critical";
    }
    if (policy == SCHED_IDLE) {
        return "Idle";
    }
    // Nice bands: -15 and below Highest, -14 to -1 Above Normal, 0 Normal, 1 to 14 Below Normal,
    // 15 and up Lowest; nice 5 gives "Below Normal".
    if (nice <= -15) {
        return "Highest";
    }
    if (nice < 0) {
        return "Above Normal";
    }
    if (nice == 0) {
        return "Normal";
    }
    return nice < 15 ? "Below Normal" : "Lowest";
}

std::string CallStackSectionText(const std::vector<StackTableEntry>& entries,
                                 const ReportTexts& texts) {
    // The address column gets width 16; the other five keep the table's default.
    ReportTable table(
        {{texts(92), 16}, {texts(93)}, {texts(94)}, {texts(95)}, {texts(96)}, {texts(97)}});
    const StackTableEntry* previous = nullptr;
    for (const StackTableEntry& entry : entries) {
        // A new group starts when the thread or the running flag changes or the entry asks for
        // one, so neighbouring entries of one thread share a header.
        if (previous == nullptr || entry.threadId != previous->threadId ||
            entry.running != previous->running || entry.firstOfGroup) {
            table.AddGroup(entry.groupHeader, entry.running);
        }
        previous = &entry;
        const std::string line = entry.line == 0 ? std::string()
                                                 : std::to_string(entry.line) + "[" +
                                                       std::to_string(entry.lineOffset) + "]";
        table.AddRow({HexAddress(entry.address, HexLetters::kLower), entry.module, entry.unit,
                      entry.className, entry.procedure, line});
    }
    return table.Text(texts(8));
}

}  // namespace rudevudid::capture
