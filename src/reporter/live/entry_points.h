#pragma once

#include <cstdint>

#include "reporter/capture/pipeline/exception_request.h"

namespace rudevudid::live {

// Installs the runtime's entry points that need installing (the terminate handler, the fatal
// signal handlers, the main thread's alternate signal stack) and starts the signal thread.
// The raise, catch-end and thread-creation hooks work by interposition and need no step.
void InstallEntryPoints();
void RemoveEntryPoints();

// The end of a thread whose exception nothing caught, once it has been reported: the main
// thread ends the program with exit code 1, another thread ends alone. Does not return.
[[noreturn]] void EndFailedThread();

// The calling thread's id.
std::uint32_t CurrentThreadId();

// Whether the reporter may act in the calling thread: it is initialised and the thread is none
// of its own nor inside its handling.
bool ReporterMayAct();

// Marks that the calling thread passed an exception on to the runtime's own handling, which
// ends in abort: that abort is then not reported again.
void MarkPassedOnToRuntime();
bool PassedOnToRuntime();

}  // namespace rudevudid::live
