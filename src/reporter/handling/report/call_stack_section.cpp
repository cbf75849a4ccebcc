/*
 * Lays out the call-stack section: the header line of each thread group and memory-leak group, the
 * name of a thread's scheduling priority, and the table itself. Group headers are made beforehand
 * and stored in each StackTableEntry. CallStackSectionText only places a header where a new group
 * begins, then adds one row per entry.
 */
#include "reporter/handling/report/call_stack_section.h"

#include <sched.h>

#include "reporter/config/options/text_names.h"
#include "reporter/handling/report/hex_address.h"
#include "reporter/handling/report/report_table.h"

namespace rudevudid::capture {

std::string ThreadGroupHeader(ThreadGroupKind kind, std::uint32_t threadId,
                              std::string_view priority, std::string_view className,
                              bool mainThread, const ReportTexts& texts) {
    std::string header;
    switch (kind) {
        case ThreadGroupKind::kException:
            header = "*" + texts(kTextExceptionThread);
            break;
        case ThreadGroupKind::kRunning:
            header = texts(kTextRunningThread);
            break;
        case ThreadGroupKind::kCalling:
            header = texts(kTextCallingThread);
            break;
    }
    header += ": " + texts(kTextThreadId) + "=" + std::to_string(threadId) + "; " +
              texts(kTextThreadPriority) + "=" + std::string(priority) + "; " +
              texts(kTextThreadClass) + "=" + std::string(className);
    if (mainThread) {
        header += "; [" + texts(kTextMainThread) + "]";
    }
    return header;
}

std::string LeakGroupHeader(std::string_view type, std::uint64_t totalSize, std::uint64_t count,
                            const ReportTexts& texts) {
    return "+" + texts(kTextMemoryLeak) + ": " + texts(kTextLeakType) + "=" +
           (type.empty() || type == "Data" ? texts(kTextLeakData) : std::string(type)) + "; " +
           texts(kTextLeakTotalSize) + "=" + std::to_string(totalSize) + "; " +
           texts(kTextLeakCount) + "=" + std::to_string(count);
}

std::string ThreadPriorityName(int policy, int nice) {
    // The real-time policies are checked first, so their nice value never matters. The nice value
    // decides only for the other policies: nice 10 gives "Below Normal" and nice 19 "Lowest".
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        return "Time Critical";
    }
    if (policy == SCHED_IDLE) {
        return "Idle";
    }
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
    ReportTable table({{texts(kTextStackAddress), 16},
                       {texts(kTextStackModule)},
                       {texts(kTextStackUnit)},
                       {texts(kTextStackClass)},
                       {texts(kTextStackProcedure)},
                       {texts(kTextStackLine)}});
    // Points into `entries`, which stays unchanged for the whole loop, so the comparison with the
    // entry before needs no copy.
    const StackTableEntry* previous = nullptr;
    for (const StackTableEntry& entry : entries) {
        if (previous == nullptr || entry.threadId != previous->threadId ||
            entry.running != previous->running || entry.firstOfGroup) {
            // The entry's running mark goes to the table along with the header.
            table.AddGroup(entry.groupHeader, entry.running);
        }
        previous = &entry;
        const std::string line = entry.line == 0 ? std::string()
                                                 : std::to_string(entry.line) + "[" +
                                                       std::to_string(entry.lineOffset) + "]";
        table.AddRow({HexAddress(entry.address, HexLetters::kLower), entry.module, entry.unit,
                      entry.className, entry.procedure, line});
    }
    return table.Text(texts(kTextCallStackInformation));
}

}  // namespace rudevudid::capture
