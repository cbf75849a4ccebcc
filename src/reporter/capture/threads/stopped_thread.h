#pragma once

#include <cstdint>

#include "reporter/capture/stack/cpu_registers.h"

namespace rudevudid::capture {

// Who holds a thread still. Each has a real-time signal of its own, so that the report of a hang,
// which keeps the hung thread stopped, can still stop the other threads to trace them.
enum class ThreadStopper {
    kStackTrace,      // the other threads' stacks: a short wait, the report must go on
    kFreezeWatchdog,  // a hung main thread: a second, as a busy thread may answer late
};

// Installs the signal handler of `stopper` (once; later calls do nothing): the thread that gets
// the signal saves its registers and waits until it is let go on.
void InstallThreadStopHandler(ThreadStopper stopper);

// Another thread of the process held still in a handler of its stopper's signal until this object
// goes. One at a time for each stopper; not for signal handlers.
class StoppedThread {
  public:
    // Stops `threadId` and reads its registers. A thread that does not answer in time (the signal
    // blocked, or the thread gone) is not stopped.
    StoppedThread(ThreadStopper stopper, std::uint32_t threadId);
    ~StoppedThread();  // lets the thread go on
    StoppedThread(const StoppedThread&) = delete;
    StoppedThread& operator=(const StoppedThread&) = delete;

    bool Stopped() const { return stopped_; }
    // The registers where the thread was interrupted; valid when Stopped().
    const CpuRegisters& Registers() const { return registers_; }

  private:
    ThreadStopper stopper_;
    bool stopped_ = false;
    CpuRegisters registers_{};
};

}  // namespace rudevudid::capture
