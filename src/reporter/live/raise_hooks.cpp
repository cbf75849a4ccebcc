// The throw path of the C++ runtime, interposed: __cxa_throw (its entry is the platform's,
// throw_hook.h) records the raise and goes on into the runtime's own __cxa_throw without a frame
// of its own (every frame costs the unwinder a lookup in both of its phases); __cxa_end_catch
// reports caught exceptions when the options ask for it. Whether a throw will be caught is the
// unwinder's own search phase: when it finds no handler, the runtime's __cxa_throw calls
// std::terminate with the throw's stack still whole, and the terminate handler reports from
// there.

#include <dlfcn.h>

#include <exception>
#include <utility>

#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/raised_exception.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/module_role.h"
#include "reporter/live/platform/throw_hook.h"
#include "reporter/live/raise_records.h"

namespace rudevudid::live {
namespace {

using EndCatchFunction = void (*)();

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

EndCatchFunction ExecutableEndCatch() {
    static const auto program =
        reinterpret_cast<EndCatchFunction>(ExecutableExport("__cxa_end_catch"));
    return program != nullptr ? program : Next<EndCatchFunction>("__cxa_end_catch");
}

bool ReportHandledExceptions() {
    const capture::ReporterState& reporter = capture::TheReporter();
    return reporter.initialised &&
           (reporter.moduleOptions->BehaviourFlags() & capture::kBehaviourReportHandled) != 0;
}

}  // namespace

capture::CentralEntryRequest RaiseRequest(const RaiseRecord& record, bool recorded) {
    capture::CentralEntryRequest request;
    request.exception = capture::DescribeThrownObject(record.type, record.object);
    request.address = ThrowCallAddress(record);
    request.params.threadId = CurrentThreadId();
    request.params.stackPosition = record.stackPosition;
    request.params.stackTop = record.stackTop;
    if (recorded) {
        request.params.recordedStack = RecordedFrames(record);
    }
    return request;
}

capture::CentralEntryRequest UnrecordedRaiseRequest(capture::RaisedException exception,
                                                    std::uintptr_t address,
                                                    std::uintptr_t stackPosition) {
    capture::CentralEntryRequest request;
    request.exception = std::move(exception);
    request.address = address;
    request.params.threadId = CurrentThreadId();
    request.params.stackPosition = stackPosition;
    request.params.stackTop = capture::CurrentThreadStackBase();
    return request;
}

}  // namespace rudevudid::live

// Called by the platform's __cxa_throw entry (throw_hook.h); answers the runtime's __cxa_throw
// to go on to.
extern "C" [[gnu::used]] void* RudevuDidRecordThrow(void* object, void* type,
                                                    std::uintptr_t throwReturn,
                                                    std::uintptr_t callerFrame,
                                                    std::uintptr_t stackPosition) {
    using namespace rudevudid;
    static void* const next = dlsym(RTLD_NEXT, "__cxa_throw");
    live::NoteThrow(object, static_cast<const std::type_info*>(type), throwReturn, callerFrame,
                    stackPosition);
    return next;
}

extern "C" void __cxa_end_catch() {
    using namespace rudevudid;
    // A library that forwards leaves the catch to the program's hook.
    static const live::EndCatchFunction runtime =
        live::Next<live::EndCatchFunction>("__cxa_end_catch");
    const live::EndCatchFunction next =
        live::ForwardsToExecutable() ? live::ExecutableEndCatch() : runtime;
    // A handler ends; a rethrow also ends its handler but leaves the exception uncaught.
    if (live::ReportHandledExceptions() && live::ReporterMayAct() &&
        std::uncaught_exceptions() == 0) {
        capture::CurrentThreadFlags().insideRaiseHook = true;
        const std::exception_ptr current = std::current_exception();
        capture::CurrentThreadFlags().insideRaiseHook = false;
        live::RaiseRecord* record = live::FindRaise(capture::ThrownObjectOf(current));
        if (record != nullptr && !record->reported) {
            record->reported = true;
            capture::CentralEntryRequest request = live::RaiseRequest(*record, true);
            request.params.handled = true;
            capture::CentralEntry(request);
        }
    }
    next();
}
