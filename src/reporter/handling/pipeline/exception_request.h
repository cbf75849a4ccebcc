#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reporter/capture/stack/stack_entry.h"
#include "reporter/handling/report/cpu_section.h"

namespace rudevudid::capture {

// What the failing thread knows of the raised object, taken there while the object is alive.
struct RaisedException {
    std::string typeName;               // demangled ("std::runtime_error"), or a signal's class
    std::vector<std::string> ancestry;  // the class, then its base classes (filters match these)
    std::string message;                // what() of a std::exception, or a signal's text
    bool isException = true;  // an object the reporter can name; false: "Unknown exception type"
};

// The class of the exception that only aborts an operation: never reported, always passed on.
inline constexpr const char* kAbortClassName = "EAbort";

// Prefix of a message that was already reported on the other side of a safe-call boundary.
inline constexpr const char* kSafeCallPrefix = "[SafeCall Exception]: ";

// How an exception arrives at the central entry.
enum class EntryKind : int {
    kNormal = 0,
    kSafeCall = 1,       // raised through a safe-call boundary
    kThreadWrapper = 2,  // caught by the runtime's thread wrapper: only its stack is recorded
};

// The parameters with which an exception enters handling.
struct TExceptNotifyParams {
    bool handled = false;  // the program's own code caught it and its handler has completed
    std::optional<CpuRegisters> context;  // registers of the failing thread, when known
    // Return addresses recorded when the object was raised, innermost first. When there are
    // any, they are the failing thread's call stack (its stack has unwound since); else the
    // stack is scanned from `stackPosition` to `stackTop`.
    std::vector<std::uintptr_t> recordedStack;
    // A call stack prepared by the caller (the leak report's groups), taken as it stands instead
    // of a trace.
    std::shared_ptr<const TRurudoStackList> preparedStack;
    std::uintptr_t stackTop = 0;
    std::uintptr_t stackPosition = 0;
    std::uint32_t threadId = 0;
    // 0 automatic, 1 console when the program has no display, 2 web output.
    std::uint8_t channelHint = 0;
};

// One exception on its way into the central entry.
struct CentralEntryRequest {
    RaisedException exception;
    std::uintptr_t address = 0;  // where it was raised (the faulting or the throwing instruction)
    EntryKind kind = EntryKind::kNormal;
    bool fatalSignal = false;  // a fault: the failing thread waits in its signal handler
    bool endsProgram = false;  // the runtime ends the program after it (std::terminate)
    TExceptNotifyParams params;
};

// The central entry's answer.
enum ExceptionAnswer : int {
    kAnswerHandled = 0,  // the reporter dealt with it
    kAnswerPassOn = 1,   // the program's standard handler is to run
};

}  // namespace rudevudid::capture
