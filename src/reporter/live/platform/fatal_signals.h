#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "reporter/capture/stack/stack_guard.h"

namespace rudevudid::live {

// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) of any thread. The handler runs on
// the thread's alternate signal stack, copies the registers into memory reserved at start-up,
// wakes the reporter's signal thread and waits in the handler while that thread reports. After
// the report the options' terminate operation ends or restarts the program. A fault in the
// reporter's own threads, a second fault of the same thread, or a report that does not end
// within two minutes falls back to the signal's default action.
void InstallFatalSignalHandlers();
void RemoveFatalSignalHandlers();

// Gives the calling thread an alternate signal stack of its own (so that a stack overflow can
// still be reported); ReleaseAlternateStack takes it back at the thread's end.
void GiveAlternateStack();
void ReleaseAlternateStack();

// The exception class and message by which a report names a fatal signal: "EAccessViolation"
// for a bad address, "EStackOverflow" when the address lies in the guard area of the thread's
// stack (`guard`; when it is unknown, at the stack pointer or at most 64 KiB below it),
// "EDivByZero", "EIntOverflow", "EZeroDivide", "EOverflow", "EUnderflow", "EInvalidOp" for the
// arithmetic faults, "EPrivilege" for an illegal or privileged instruction, "EBusError" for a
// bus error and "EAbnormalTermination" for SIGABRT.
struct SignalDescription {
    std::string className;
    std::string message;
};
SignalDescription DescribeSignal(int signal, int code, std::uintptr_t faultAddress,
                                 std::uintptr_t instruction, std::uintptr_t stackPointer,
                                 bool write, const std::optional<capture::StackGuardArea>& guard);

}  // namespace rudevudid::live
