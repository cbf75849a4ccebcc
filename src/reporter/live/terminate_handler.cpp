#include "reporter/live/terminate_handler.h"

#include <exception>

#include "reporter/capture/pipeline/central_entry.h"
#include "reporter/capture/pipeline/raised_exception.h"
#include "reporter/capture/pipeline/thread_registry.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/raise_records.h"

namespace rudevudid::live {
namespace {

std::terminate_handler previous = nullptr;

[[noreturn]] void OnTerminate() {
    if (ReporterMayAct() && !PassedOnToRuntime()) {
        capture::CentralEntryRequest request;
        const std::exception_ptr current = std::current_exception();
        const RaiseRecord* record = FindRaise(capture::ThrownObjectOf(current));
        if (current) {
            request.exception = capture::DescribeException(current);
        } else {
            request.exception.typeName = "std::terminate";
            request.exception.ancestry = {request.exception.typeName};
            request.exception.message = "terminate called without an active exception";
        }
        request.params.threadId = CurrentThreadId();
        request.params.stackTop = capture::CurrentThreadStackBase();
        if (record != nullptr) {
            // The stack may have unwound to a noexcept frame: use what the throw recorded.
            request.address = record->throwReturn - 5;
            request.params.recordedStack = RecordedFrames(*record);
        } else {
            request.address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
            request.params.stackPosition =
                reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        }
        if (capture::CentralEntry(request) == capture::kAnswerHandled) {
            EndFailedThread();
        }
        MarkPassedOnToRuntime();
    }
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
