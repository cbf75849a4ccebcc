#include "reporter/sources/watchdog/freeze_watchdog.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "reporter/capture/stack/stack_tracer.h"
#include "reporter/capture/threads/stopped_thread.h"
#include "reporter/config/options/exception_class_names.h"
#include "reporter/config/options/text_names.h"
#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/sources/watchdog/event_loop_probe.h"

namespace rudevudid::capture {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kProbeStep{50};
constexpr int kRestSteps = 5;  // after an answer, the loop is left alone for 250 ms
// A time-out below a second would report every busy moment of a healthy program.
constexpr int kShortestTimeoutSeconds = 1;

// What the watchdog thread works with. Shared with the thread, which may outlive its
// TFreezeThread: a stop requested from inside a report (a listener turning FreezeDetection off)
// does not wait for the thread, which is waiting for that report.
class FreezeProbeLoop {
  public:
    explicit FreezeProbeLoop(std::unique_ptr<EventLoopProbe> probe) : probe_(std::move(probe)) {}

    void Terminate() {
        {
            std::lock_guard guard(lock_);
            terminated_ = true;
        }
        wake_.notify_all();
    }

    void Execute() {
        ThreadRegistry().Exclude(static_cast<std::uint32_t>(::gettid()));
        // No loop yet (or none at all): nothing can be frozen; wait for one.
        while (!probe_->LoopExists()) {
            if (!Rest()) {
                return;
            }
        }
        bool waiting = false;  // a probe is posted and not yet answered
        Clock::time_point unresponsiveSince{};
        while (Rest()) {
            if (!waiting) {
                waiting = probe_->Post();
                unresponsiveSince = Clock::now();
                continue;
            }
            if (probe_->Answered() || !probe_->LoopExists()) {
                waiting = false;
                for (int step = 1; step < kRestSteps; ++step) {
                    if (!Rest()) {
                        return;
                    }
                }
                continue;
            }
            if (Clock::now() - unresponsiveSince >= Timeout()) {
                ReportFreeze();
                // A hang that lasts on is reported again after another time-out.
                unresponsiveSince = Clock::now();
            }
        }
    }

  private:
    // Sleeps one probe step; false once termination is asked for.
    bool Rest() {
        std::unique_lock guard(lock_);
        return !wake_.wait_for(guard, kProbeStep, [this] { return terminated_; });
    }

    static milliseconds Timeout() {
        const ReporterState& reporter = TheReporter();
        // Read anew at every probe: the program may change it while it runs. A plain int that
        // only the program's own setter writes.
        const int seconds = reporter.moduleOptions ? reporter.moduleOptions->FreezeTimeout()
                                                   : kShortestTimeoutSeconds;
        return std::chrono::seconds(std::max(seconds, kShortestTimeoutSeconds));
    }

    // Takes the global lock first, so that the main thread is never held still while another
    // handling may be waiting for it; gives up when termination is asked for.
    bool LockReporter(std::unique_lock<std::recursive_mutex>& lock) {
        while (!lock.try_lock()) {
            if (!Rest()) {
                return false;
            }
        }
        return true;
    }

    void ReportFreeze() {
        ReporterState& reporter = TheReporter();
        std::unique_lock lock(reporter.globalLock, std::defer_lock);
        if (!LockReporter(lock) || !reporter.initialised || probe_->Answered()) {
            return;
        }
        const std::uint32_t mainThreadId = reporter.mainThreadId;
        CentralEntryRequest request;
        request.exception.typeName = kFrozenApplicationClassName;
        request.exception.ancestry = {kFrozenApplicationClassName, "Exception"};
        request.exception.message = reporter.moduleOptions->GetText(kTextFrozen);

        const StoppedThread main(ThreadStopper::kFreezeWatchdog, mainThreadId);
        if (!main.Stopped()) {
            return;
        }
        const CpuRegisters& registers = main.Registers();
        if (registers[kRip] == 0 || registers[kRsp] == 0) {
            return;
        }
        request.address = registers[kRip];
        request.params.context = registers;
        request.params.threadId = mainThreadId;
        request.params.stackPosition = registers[kRsp];
        const auto record = ThreadRegistry().Find(mainThreadId);
        request.params.stackTop = record && record->stackBase > registers[kRsp]
                                      ? record->stackBase
                                      : registers[kRsp] + kStackScanLimit;
        CentralEntry(request);
    }

    std::unique_ptr<EventLoopProbe> probe_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool terminated_ = false;
};

// The watchdog thread.
class TFreezeThread {
  public:
    explicit TFreezeThread(std::unique_ptr<EventLoopProbe> probe)
        : loop_(std::make_shared<FreezeProbeLoop>(std::move(probe))),
          thread_([loop = loop_] { loop->Execute(); }) {}

    // Asks the thread to end and waits for it, unless the caller is inside the reporter's
    // handling, which the thread may be waiting for: then the thread ends alone.
    ~TFreezeThread() {
        loop_->Terminate();
        const ReporterThreadFlags& flags = CurrentThreadFlags();
        if (flags.insideReporter || flags.handlingInProgress) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    TFreezeThread(const TFreezeThread&) = delete;
    TFreezeThread& operator=(const TFreezeThread&) = delete;

  private:
    std::shared_ptr<FreezeProbeLoop> loop_;
    std::thread thread_;
};

// Never destroyed: the reporter stops the watchdog after the program's static objects are gone.
std::mutex& ControlLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
TFreezeThread* watchdog = nullptr;

}  // namespace

void StartFreezeWatchdog() {
    const ReporterState& reporter = TheReporter();
    std::lock_guard guard(ControlLock());
    if (watchdog != nullptr || !reporter.initialised || !reporter.moduleOptions ||
        !reporter.moduleOptions->ReporterActive() || !reporter.moduleOptions->FreezeDetection()) {
        return;
    }
    watchdog = new TFreezeThread(CreateQtEventLoopProbe());
}

void StopFreezeWatchdog() {
    TFreezeThread* stopping = nullptr;
    {
        std::lock_guard guard(ControlLock());
        std::swap(stopping, watchdog);
    }
    delete stopping;
}

}  // namespace rudevudid::capture
