/*
 * Routes each reported exception through the handling sequence once the reporter is ready, and
 * supplies the shutdown step handed to a terminate operation. Scope guards release the
 * address-space reserve and mark the thread as handling for the whole call. The sequence runs
 * under the reporter's global lock, either directly or through RunOnExceptionThread. The pending
 * error page is sent after it, and a requested terminate operation comes last.
 */
#include "reporter/handling/pipeline/central_entry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "reporter/config/storage/shared_options_block.h"
#include "reporter/handling/pipeline/handling_sequence.h"
#include "reporter/handling/pipeline/handling_thread.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/web_page/web_program.h"

namespace rudevudid::capture {
namespace {

// True when kAbortClassName occurs anywhere in the ancestry list, not only as its first element.
bool IsAbort(const RaisedException& exception) {
    return std::find(exception.ancestry.begin(), exception.ancestry.end(), kAbortClassName) !=
           exception.ancestry.end();
}

// Releases the address-space reserve for the handling and takes it again afterwards.
struct ReserveReleased {
    ReserveReleased() { ReleaseAddressSpaceReserve(); }
    ~ReserveReleased() { TakeAddressSpaceReserve(); }
};

// Sets the flag for its own lifetime and clears it on every exit from the scope, including the
// early returns and exceptions.
struct FlagSet {
    explicit FlagSet(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagSet() { flag_ = false; }
    bool& flag_;
};

}  // namespace

void FinishBeforeExit() {
    std::fflush(nullptr);
    RemoveSharedOptionsBlocksOfProcess(static_cast<std::uint32_t>(getpid()));
}

ExceptionAnswer CentralEntry(const CentralEntryRequest& request) {
    ReporterState& reporter = TheReporter();
    if (!reporter.initialised || IsAbort(request.exception)) {
        return kAnswerPassOn;
    }
    // Declared before the lock guard, so the lock is released first and the reserve is taken again
    // after it, since destruction runs in reverse order.
    ReserveReleased reserve;
    std::lock_guard guard(reporter.globalLock);
    ReporterThreadFlags& flags = CurrentThreadFlags();
    // A second exception on a thread that is already handling one is answered handled at once, so
    // handling never recurses.
    if (flags.handlingInProgress) {
        return kAnswerHandled;
    }
    FlagSet handling(flags.handlingInProgress);
    const TRurudoModuleOptionsEx& options = *reporter.moduleOptions;
    // Unless the behaviour flags ask for them again, messages starting with kSafeCallPrefix are
    // answered handled without any report.
    if ((options.BehaviourFlags() & kBehaviourHandleSafeCallAgain) == 0 &&
        request.exception.message.rfind(kSafeCallPrefix, 0) == 0) {
        return kAnswerHandled;
    }
    if (!options.ReporterActive()) {
        return kAnswerPassOn;
    }

    const ReporterServices& services = *reporter.services;
    HandlingOutcome outcome;
    // RunHandlingSequence advances this as it goes, so a thrown failure is reported with its
    // section number; `outcome` stays default-built in that case.
    int section = 0;
    const auto sequence = [&] {
        try {
            outcome = RunHandlingSequence(reporter, services, request, section);
        } catch (const std::exception& error) {
            InternalError(std::to_string(section), 0, error.what(), "", request.exception.typeName);
        } catch (...) {
            InternalError(std::to_string(section), 0, "", "", request.exception.typeName);
        }
    };
    // For a fatal signal, or when already inside the reporter, the sequence runs on this thread
    // instead of going through RunOnExceptionThread.
    if (request.fatalSignal || flags.insideReporter) {
        sequence();
    } else {
        RunOnExceptionThread(sequence, services.mainThreadEventPump);
    }
    // A web server ends a CGI program once its answer is complete: the page goes last.
    SendPendingErrorPage();
    if (outcome.terminate != kTerminateNone) {
        // Gets the seconds elapsed since the reporter started, with FinishBeforeExit as the step
        // to run before the process ends.
        CarryOutTerminateOperation(outcome.terminate, reporter.startDirectory,
                                   static_cast<long>(std::time(nullptr) - reporter.startTime),
                                   FinishBeforeExit);
    }
    return outcome.answer;
}

}  // namespace rudevudid::capture
