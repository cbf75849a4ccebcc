#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// One listed entry of the call stack, as the table shows it.
struct StackTableEntry {
    std::uint64_t address = 0;
    std::string module;  // file name of the module, empty when unknown
    std::string unit, className, procedure;
    int line = 0;  // 0: no line known
    int lineOffset = 0;
    std::uint32_t threadId = 0;
    bool running = false;       // the entry belongs to another running thread
    bool firstOfGroup = false;  // the entry starts a group even on the same thread
    std::string groupHeader;    // the header of the group the entry starts (see below)
    bool inlined = false;       // a call inlined at the address of the next row (its
                                // procedure ends with kInlinedMark)
};

// Which thread a group of the call stack shows.
enum class ThreadGroupKind { kException, kRunning, kCalling };

// "*Exception Thread: ID=12; Priority=Normal; Class=TWorker; [Main]": the header of a thread's
// group ("*" only for the exception thread; "; [Main]" only for the main thread).
std::string ThreadGroupHeader(ThreadGroupKind kind, std::uint32_t threadId,
                              std::string_view priority, std::string_view className,
                              bool mainThread, const ReportTexts& texts);

// "+Memory Leak: Type=Data; Total size=64; Count=2": the header of a group of leaked blocks;
// an empty `type` is shown as the text for plain data.
std::string LeakGroupHeader(std::string_view type, std::uint64_t totalSize, std::uint64_t count,
                            const ReportTexts& texts);

// The name of a thread's priority on Linux: "Time Critical" for the real-time policies, "Idle"
// for the idle policy, else by nice value: -15 and below "Highest", -14 to -1 "Above Normal",
// 0 "Normal", 1 to 14 "Below Normal", 15 and above "Lowest".
std::string ThreadPriorityName(int policy, int nice);

// The call-stack table: columns Address (16 hex digits), Module, Unit, Class,
// Procedure/Method and Line ("120[3]"; empty for line 0), the entries grouped per thread. A
// group starts at the first entry, at a change of thread or running mark, and at an entry
// marked `firstOfGroup`; groups of other running threads are set off by an empty row.
std::string CallStackSectionText(const std::vector<StackTableEntry>& entries,
                                 const ReportTexts& texts);

}  // namespace rudevudid::capture
