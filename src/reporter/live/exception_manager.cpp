/*
 * Holds the exported ExceptionManager and the thread start and exit notifications. Each first asks
 * ProgramEntry for another copy of itself; when one is given, the call goes there and this
 * module's handling is skipped. HandOverException builds a central-entry request and runs
 * CentralEntry while holding the reporter's global lock. The request comes from the exception
 * object, a record of its throw when one exists, or else the caller's return address and frame.
 */
#include "reporter/live/exception_manager.h"

#include <exception>
#include <utility>

#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/raised_exception.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/module_role.h"
#include "reporter/live/raise_records.h"

using namespace rudevudid;

namespace rudevudid::live {

int HandOverException(void* exceptionObject, void* address, unsigned char channelHint,
                      std::uintptr_t callerReturn, std::uintptr_t callerFrame) {
    capture::ReporterState& reporter = capture::TheReporter();
    // When the reporter is uninitialised or the thread is inside the reporter, the exception is
    // passed on without a report.
    if (!reporter.initialised || capture::CurrentThreadFlags().insideReporter) {
        return capture::kAnswerPassOn;
    }
    // The lock is held through CentralEntry, so only one hand-over runs at a time across threads.
    std::lock_guard guard(reporter.globalLock);
    capture::CentralEntryRequest request;
    const std::exception_ptr current = std::current_exception();
    void* object = exceptionObject != nullptr ? exceptionObject : capture::ThrownObjectOf(current);
    RaiseRecord* record = FindRaise(object);
    // The exception_ptr describes the object best when it is the current exception. Otherwise the
    // recorded type is used, and with neither an unnamed exception is described.
    if (exceptionObject == nullptr || object == capture::ThrownObjectOf(current)) {
        request.exception = capture::DescribeException(current);
    } else if (record != nullptr) {
        request.exception = capture::DescribeThrownObject(record->type, object);
    } else {
        request.exception = capture::DescribeThrownObject(nullptr, nullptr);
    }
    if (record != nullptr) {
        // A null `address` falls back to the call site recorded at the throw.
        request.address = address != nullptr ? reinterpret_cast<std::uintptr_t>(address)
                                             : ThrowCallAddress(*record);
        request.params.threadId = CurrentThreadId();
        request.params.stackTop = capture::CurrentThreadStackBase();
        request.params.recordedStack = RecordedFrames(*record);
        record->reported = true;
    } else {
        // This replaces the whole request and moves the exception description into it.
        request = UnrecordedRaiseRequest(
            std::move(request.exception),
            address != nullptr ? reinterpret_cast<std::uintptr_t>(address) : callerReturn,
            callerFrame);
    }
    // Set last, because the unrecorded branch above replaces the whole request.
    request.params.channelHint = channelHint;
    return capture::CentralEntry(request);
}

}  // namespace rudevudid::live

extern "C" int ExceptionManager(void* exceptionObject, void* address, unsigned char channelHint,
                                void* module) {
    if (const auto program = live::ProgramEntry(&ExceptionManager, "ExceptionManager")) {
        return program(exceptionObject, address, channelHint, module);
    }
    // Taken here, these are the return address and frame of the code that called ExceptionManager.
    return live::HandOverException(exceptionObject, address, channelHint,
                                   reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                                   reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
}

extern "C" void RudevuDid_CallCreateThread() {
    if (const auto program =
            live::ProgramEntry(&RudevuDid_CallCreateThread, "RudevuDid_CallCreateThread")) {
        return program();
    }
    // The thread's id and stack base are registered, so that later reports can find where its
    // stack starts.
    capture::ThreadRecord record;
    record.threadId = live::CurrentThreadId();
    record.stackBase = capture::CurrentThreadStackBase();
    capture::ThreadRegistry().Add(record);
}

extern "C" void RudevuDid_CallExitThread() {
    if (const auto program =
            live::ProgramEntry(&RudevuDid_CallExitThread, "RudevuDid_CallExitThread")) {
        return program();
    }
    // Removes by thread id.
    capture::ThreadRegistry().Remove(live::CurrentThreadId());
}
