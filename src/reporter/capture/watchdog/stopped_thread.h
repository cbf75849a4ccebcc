#pragma once

#include <cstdint>

#include "reporter/capture/report/cpu_section.h"

namespace rudevudid::capture {

// Another thread of the process held still while its hang is reported: it waits in a handler of
// a real-time signal of its own (not the one that traces other threads, which may run during
// the report) until this object goes. One at a time in the process; not for signal handlers.
class StoppedThread {
  public:
    // Stops `threadId` and reads its registers. A thread that does not answer within a second
    // (the signal blocked, or the thread gone) is not stopped.
    explicit StoppedThread(std::uint32_t threadId);
    ~StoppedThread();  // lets the thread go on
    StoppedThread(const StoppedThread&) = delete;
    StoppedThread& operator=(const StoppedThread&) = delete;

    bool Stopped() const { return stopped_; }
    // The registers where the thread was interrupted; valid when Stopped().
    const CpuRegisters& Registers() const { return registers_; }

  private:
    bool stopped_ = false;
    CpuRegisters registers_{};
};

}  // namespace rudevudid::capture
