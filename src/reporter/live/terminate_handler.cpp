#include "reporter/live/terminate_handler.h"

#include <exception>
#include <utility>

#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/raised_exception.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/raise_records.h"

namespace rudevudid::live {
namespace {

std::terminate_handler previous = nullptr;

[[noreturn]] void OnTerminate() {
    if (ReporterMayAct() && !PassedOnToRuntime()) {
        const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        capture::CentralEntryRequest request;
        const std::exception_ptr current = std::current_exception();
        RaiseRecord* record = FindRaise(capture::ThrownObjectOf(current));
        if (record != nullptr) {
            // Nothing caught the throw when its stack is still whole; otherwise it unwound to a
            // noexcept frame or was rethrown: the stack recorded at the throw tells where.
            request = RaiseRequest(*record, !ThrowStackIntact(*record, frame));
            record->reported = true;
        } else {
            capture::RaisedException exception = capture::DescribeException(current);
            if (!current) {
                exception.typeName = "std::terminate";
                exception.ancestry = {exception.typeName};
                exception.message = "terminate called without an active exception";
            }
            request = UnrecordedRaiseRequest(
                std::move(exception), reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                frame);
        }
        request.endsProgram = true;
        if (capture::CentralEntry(request) == capture::kAnswerHandled) {
            EndProgramAfterReport();
        }
        MarkPassedOnToRuntime();
    }
    // The program ends here: the shutdown that its exit would run never comes.
    capture::FinishBeforeExit();
    if (previous != nullptr) {
        previous();
    }
    std::abort();
}

}  // namespace

void InstallTerminateHandler() {
    previous = std::set_terminate(OnTerminate);
}

void RemoveTerminateHandler() {
    std::set_terminate(previous);
}

}  // namespace rudevudid::live
