#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reporter/capture/report/call_stack_section.h"
#include "reporter/capture/report/report_texts.h"
#include "reporter/capture/stack/stack_entry.h"

namespace rudevudid::capture {

// `ThreadFlags` bits that let less resolved entries into the call-stack table.
inline constexpr std::uint8_t kThreadFlagListProcedures = 0x01;  // entries of kind 2
inline constexpr std::uint8_t kThreadFlagListUnits = 0x02;       // entries of kind 3

// What the table's thread headers tell of a thread.
struct ThreadFacts {
    std::string priority;   // see ThreadPriorityName
    std::string className;  // the class of the program's thread object, empty when none
};

// The entries of `stack` that the report lists (kind 4, kind 2 and 3 as `threadFlags` allow),
// each group's first entry carrying its header: "+" memory-leak headers for leaks, "Calling
// Thread" for entries of a saved stack copy, "*Exception Thread" for the thread that failed
// (`exceptionThreadId`), "Running Thread" for the others; "[Main]" for the process's main thread.
std::vector<StackTableEntry> StackTableEntries(
    const TRurudoStackList& stack, std::uint8_t threadFlags, std::uint32_t exceptionThreadId,
    const std::function<ThreadFacts(std::uint32_t threadId)>& threadFacts,
    const ReportTexts& texts);

// The scheduling facts of a thread of this process from /proc/self/task/<id>/stat: its
// priority name; no class name.
ThreadFacts ProcessThreadFacts(std::uint32_t threadId);

}  // namespace rudevudid::capture
