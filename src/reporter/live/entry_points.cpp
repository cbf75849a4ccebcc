/*
 * Joins the runtime's exception entry points to the central entry. It installs the terminate and
 * fatal-signal handlers and removes them in the opposite order. It reports exceptions that leave a
 * thread's function, and it ends the program after a report. A thread-local flag marks a thread
 * that handed an exception back to the runtime.
 */
#include "reporter/live/entry_points.h"

#include <pthread.h>
#include <unistd.h>

#include <exception>
#include <utility>

#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/raised_exception.h"
#include "reporter/handling/pipeline/report_delivery.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/live/platform/fatal_signals.h"
#include "reporter/live/raise_records.h"
#include "reporter/live/terminate_handler.h"

namespace rudevudid::live {
namespace {

// Per thread; nothing in this file sets it back to false once MarkPassedOnToRuntime has set it.
thread_local bool passedOnToRuntime = false;

}  // namespace

void InstallEntryPoints() {
    InstallTerminateHandler();
    InstallFatalSignalHandlers();
}

void RemoveEntryPoints() {
    RemoveFatalSignalHandlers();
    RemoveTerminateHandler();
}

void EndProgramAfterReport() {
    // Background delivery is waited for before FinishBeforeExit. Then _exit skips atexit handlers
    // and static destructors, which could block on locks held by other threads.
    capture::WaitForBackgroundDelivery();
    capture::FinishBeforeExit();
    _exit(1);
}

bool ReportThreadException() {
    if (!ReporterMayAct()) {
        return false;
    }
    const std::exception_ptr current = std::current_exception();
    // A record found for the thrown object supplies the stack from the throw, and it is marked
    // reported so that it is not reported again.
    RaiseRecord* record = FindRaise(capture::ThrownObjectOf(current));
    capture::CentralEntryRequest request;
    if (record != nullptr) {
        request = RaiseRequest(*record, true);
        record->reported = true;
    } else {
        // With no record, this function's return address and frame stand in for the raise.
        request =
            UnrecordedRaiseRequest(capture::DescribeException(current),
                                   reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                                   reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    }
    if (capture::CentralEntry(request) == capture::kAnswerHandled) {
        return true;
    }
    // The caller rethrows, and the runtime's abort that follows must not be reported a second
    // time.
    MarkPassedOnToRuntime();
    return false;
}

std::uint32_t CurrentThreadId() {
    return static_cast<std::uint32_t>(::gettid());
}

bool ReporterMayAct() {
    const capture::ReporterThreadFlags& flags = capture::CurrentThreadFlags();
    return capture::TheReporter().initialised && !flags.insideReporter &&
           !flags.handlingInProgress && !flags.insideRaiseHook;
}

void MarkPassedOnToRuntime() {
    passedOnToRuntime = true;
}

bool PassedOnToRuntime() {
    return passedOnToRuntime;
}

}  // namespace rudevudid::live
