#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reporter/capture/stack/stack_entry.h"
#include "reporter/config/options/module_options.h"
#include "reporter/handling/report/call_stack_section.h"
#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// What the table's thread headers tell of a thread.
struct ThreadFacts {
    std::string priority;   // see ThreadPriorityName
    std::string className;  // the name the program gave the thread, empty when none
};

// The entries of `stack` that the report lists (kind 4, kind 2 and 3 as `threadFlags` allow),
// each group's first entry carrying its header: "+" memory-leak headers for leaks, "Calling
// Thread" for entries of a saved stack copy, "*Exception Thread" for the thread that failed
// (`exceptionThreadId`), "Running Thread" for the others; "[Main]" for the process's main thread.
// An entry with calls inlined at its address gives a row for each of them first (innermost
// first, marked `inlined`, with the entry's address and kInlinedMark behind the procedure),
// then its own.
std::vector<StackTableEntry> StackTableEntries(
    const TRurudoStackList& stack, std::uint8_t threadFlags, std::uint32_t exceptionThreadId,
    const std::function<ThreadFacts(std::uint32_t threadId)>& threadFacts,
    const ReportTexts& texts);

// The facts of a thread of this process from /proc/self/task/<id>/: its priority name (from
// stat) and, as its class name, the name the program gave it (comm), empty when the thread still
// carries the program's name or is gone.
ThreadFacts ProcessThreadFacts(std::uint32_t threadId);

}  // namespace rudevudid::capture
