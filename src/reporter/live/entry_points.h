#pragma once

#include <cstdint>

#include "reporter/handling/pipeline/exception_request.h"

namespace rudevudid::live {

struct RaiseRecord;

// The central entry's request for a recorded throw: its stack is scanned from the throw when
// it is still whole, else (`recorded`) the return addresses recorded at the throw are used.
capture::CentralEntryRequest RaiseRequest(const RaiseRecord& record, bool recorded);

// The central entry's request for an exception of which nothing was recorded at its throw: the
// calling thread's stack from `stackPosition` (the caller's frame) up is the best there is.
capture::CentralEntryRequest UnrecordedRaiseRequest(capture::RaisedException exception,
                                                    std::uintptr_t address,
                                                    std::uintptr_t stackPosition);

// Installs the runtime's entry points that need installing (the terminate handler, the fatal
// signal handlers, the main thread's alternate signal stack) and starts the signal thread.
// The raise, catch-end and thread-creation hooks work by interposition and need no step.
void InstallEntryPoints();
void RemoveEntryPoints();

// The end of the program after an exception that nothing caught, or a call of terminate, was
// reported: exit code 1 at once, other threads may hold locks that exit handlers need. Does not
// return.
[[noreturn]] void EndProgramAfterReport();

// An exception left the function of a thread started through the creation hook: reports it
// (from the stack recorded at its throw) and answers true, so that the thread ends alone; false
// when the reporter passed it on, and the caller rethrows it to the runtime. Call inside the
// catch block.
bool ReportThreadException();

// What the exported ExceptionManager does (exception_manager.h) for an entry of the program:
// `callerReturn` and `callerFrame` are the entry's return address and frame, which stand for the
// raise when nothing was recorded at the throw.
int HandOverException(void* exceptionObject, void* address, unsigned char channelHint,
                      std::uintptr_t callerReturn, std::uintptr_t callerFrame);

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
