#pragma once

#include <cstdint>
#include <vector>

#include "reporter/capture/stack/stack_tracer.h"
#include "reporter/handling/pipeline/thread_registry.h"

namespace rudevudid::capture {

// Installs the handler with which TraceOtherThreads stops a thread (a StoppedThread of the stack
// trace). Called once at start-up.
void InstallThreadSuspendHandler();

// Traces, into `stack`, every other thread of the process (from /proc/self/task) but
// `failingThreadId`, the calling thread and the reporter's own excluded threads: each is stopped by
// a StoppedThread, its stack is traced from its stack pointer up to its stack base (from
// `threads`, else the scan limit), and it goes on. A thread that does not answer within 200 ms (the
// signal blocked) is left out.
void TraceOtherThreads(TRurudoStackList& stack, const std::vector<ThreadRecord>& threads,
                       std::uint32_t failingThreadId, ReadableMemory& memory,
                       AddressResolver& resolver);

}  // namespace rudevudid::capture
