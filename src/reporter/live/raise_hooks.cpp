// The throw path of the C++ runtime, interposed: __cxa_throw records the raise, the unwinder's
// search phase (_Unwind_RaiseException returning) tells that nothing will catch it, and
// __cxa_end_catch reports caught exceptions when the options ask for it.

#include <dlfcn.h>
#include <unwind.h>

#include <atomic>
#include <exception>

#include "reporter/capture/pipeline/central_entry.h"
#include "reporter/capture/pipeline/raised_exception.h"
#include "reporter/capture/pipeline/reporter_state.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/raise_records.h"

namespace rudevudid::live {
namespace {

using capture::CentralEntryRequest;
using capture::CurrentThreadFlags;

using ThrowFunction = void (*)(void*, void*, void (*)(void*));
using RaiseFunction = _Unwind_Reason_Code (*)(_Unwind_Exception*);
using EndCatchFunction = void (*)();

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// BehaviourFlags 0x0100: exceptions that the program's handlers caught are reported too.
constexpr std::uint16_t kBehaviourReportHandled = 0x0100;

bool ReportHandledExceptions() {
    const capture::ReporterState& reporter = capture::TheReporter();
    return reporter.initialised &&
           (reporter.moduleOptions->BehaviourFlags() & kBehaviourReportHandled) != 0;
}

// The exception whose record a throw of this thread just made, for _Unwind_RaiseException.
thread_local RaiseRecord* throwing = nullptr;

CentralEntryRequest RequestFor(const RaiseRecord& record, bool recorded) {
    CentralEntryRequest request;
    request.exception = capture::DescribeThrownObject(record.type, record.object);
    // The call instruction of the throw: a direct call of 5 bytes before its return address.
    request.address = record.throwReturn - 5;
    request.params.threadId = CurrentThreadId();
    request.params.stackPosition = record.stackPosition;
    request.params.stackTop = record.stackTop;
    if (recorded) {
        request.params.recordedStack = RecordedFrames(record);
    }
    return request;
}

}  // namespace

}  // namespace rudevudid::live

using namespace rudevudid::live;

// The type is declared as the compiler itself declares the function: a void pointer.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
    static const ThrowFunction next = Next<ThrowFunction>("__cxa_throw");
    auto& flags = CurrentThreadFlags();
    if (!flags.insideRaiseHook && !flags.insideReporter) {
        flags.insideRaiseHook = true;
        throwing = &RecordRaise(object, static_cast<const std::type_info*>(type),
                                reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                                reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        flags.insideRaiseHook = false;
    }
    next(object, type, destructor);
    __builtin_unreachable();
}

extern "C" _Unwind_Reason_Code _Unwind_RaiseException(_Unwind_Exception* exception) {
    static const RaiseFunction next = Next<RaiseFunction>("_Unwind_RaiseException");
    RaiseRecord* record = throwing;
    throwing = nullptr;
    const _Unwind_Reason_Code result = next(exception);
    // Only a throw that no handler will catch comes back here, with its stack still whole.
    if (record != nullptr && record->object == exception + 1 && ReporterMayAct()) {
        const rudevudid::capture::ExceptionAnswer answer =
            rudevudid::capture::CentralEntry(RequestFor(*record, false));
        record->reported = true;
        if (answer == rudevudid::capture::kAnswerHandled) {
            EndFailedThread();
        }
        MarkPassedOnToRuntime();
    }
    return result;
}

extern "C" void __cxa_end_catch() {
    static const EndCatchFunction next = Next<EndCatchFunction>("__cxa_end_catch");
    // A handler ends; a rethrow also ends its handler but leaves the exception uncaught.
    if (ReportHandledExceptions() && ReporterMayAct() && std::uncaught_exceptions() == 0) {
        CurrentThreadFlags().insideRaiseHook = true;
        const std::exception_ptr current = std::current_exception();
        CurrentThreadFlags().insideRaiseHook = false;
        RaiseRecord* record = FindRaise(rudevudid::capture::ThrownObjectOf(current));
        if (record != nullptr && !record->reported) {
            record->reported = true;
            CentralEntryRequest request = RequestFor(*record, true);
            request.params.handled = true;
            rudevudid::capture::CentralEntry(request);
        }
    }
    next();
}
