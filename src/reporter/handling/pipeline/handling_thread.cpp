#include "reporter/handling/pipeline/handling_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "reporter/handling/pipeline/main_thread_pump.h"
#include "reporter/handling/pipeline/reporter_state.h"

namespace rudevudid::capture {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

// What the waiting failing thread and the handling thread share.
struct Mailbox {
    std::mutex lock;
    std::condition_variable changed;
    const std::function<void()>* posted = nullptr;
    bool done = false;
    std::thread::id failingThread;
};

// The mailbox of the handling in progress; one at a time under the reporter's global lock.
Mailbox* currentMailbox = nullptr;

thread_local bool onExceptionThread = false;

}  // namespace

void RaiseToHighestPriority() {
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_max(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0) {
        return;
    }
    // An unprivileged process may not lower its nice value below the limit RLIMIT_NICE gives.
    rlimit limit{};
    int lowest = 0;
    if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        lowest = 20 - static_cast<int>(limit.rlim_cur);
    }
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (lowest < current) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), lowest);
    }
}

bool RunsOnExceptionThread() {
    return onExceptionThread;
}

void RunOnExceptionThread(const std::function<void()>& sequence, const MainThreadEventPump& pump) {
    Mailbox mailbox;
    mailbox.failingThread = std::this_thread::get_id();
    Mailbox* previous = currentMailbox;
    currentMailbox = &mailbox;
    std::thread handler;
    try {
        handler = std::thread([&] {
            CurrentThreadFlags().insideReporter = true;
            onExceptionThread = true;
            RaiseToHighestPriority();
            sequence();
            std::lock_guard guard(mailbox.lock);
            mailbox.done = true;
            mailbox.changed.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had (the process is at its limit): the report still has to be made.
        currentMailbox = previous;
        sequence();
        return;
    }
    {
        std::unique_lock guard(mailbox.lock);
        while (!mailbox.done) {
            // A callback posted before this wait starts must not wait out the poll interval.
            mailbox.changed.wait_for(guard, kPollInterval,
                                     [&] { return mailbox.posted != nullptr || mailbox.done; });
            guard.unlock();
            PumpMainThreadEventsWhileDialog(pump);
            guard.lock();
            if (mailbox.posted != nullptr) {
                const std::function<void()>* callback = mailbox.posted;
                guard.unlock();
                try {
                    (*callback)();
                } catch (...) {
                    // A listener's failure is swallowed.
                }
                guard.lock();
                mailbox.posted = nullptr;
                mailbox.changed.notify_all();
            }
        }
    }
    handler.join();
    currentMailbox = previous;
}

void RunInFailingThread(const std::function<void()>& callback) {
    Mailbox* mailbox = currentMailbox;
    if (mailbox == nullptr || mailbox->failingThread == std::this_thread::get_id()) {
        callback();
        return;
    }
    std::unique_lock guard(mailbox->lock);
    mailbox->posted = &callback;
    mailbox->changed.notify_all();
    while (mailbox->posted != nullptr) {
        mailbox->changed.wait_for(guard, kPollInterval);
    }
}

}  // namespace rudevudid::capture
