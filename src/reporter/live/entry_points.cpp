#include "reporter/live/entry_points.h"

#include <pthread.h>
#include <unistd.h>

#include "reporter/capture/pipeline/central_entry.h"
#include "reporter/capture/pipeline/reporter_state.h"
#include "reporter/live/platform/fatal_signals.h"
#include "reporter/live/terminate_handler.h"

namespace rudevudid::live {
namespace {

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

void EndFailedThread() {
    if (CurrentThreadId() == capture::TheReporter().mainThreadId) {
        capture::FinishBeforeExit();
        _exit(1);
    }
    pthread_exit(nullptr);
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
