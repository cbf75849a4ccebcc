// Thread creation, interposed: every thread that the program starts through pthread_create
// (std::thread included) gets a registry record with its stack base and an alternate signal
// stack, both taken back when it ends. An exception that leaves the thread's function is caught
// here, as a thread wrapper does, so that it can end the thread alone.

#include <cxxabi.h>
#include <dlfcn.h>
#include <pthread.h>

#include <new>

#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/module_role.h"
#include "reporter/live/platform/fatal_signals.h"

namespace rudevudid::live {
namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

// Ends the thread's record when the thread ends, also through pthread_exit or cancellation.
struct ThreadEnd {
    std::uint32_t threadId = 0;
    ~ThreadEnd() {
        if (threadId != 0) {
            capture::ThreadRegistry().Remove(threadId);
            ReleaseAlternateStack();
        }
    }
};

void* StartThread(void* data) {
    const ThreadStart start = *static_cast<ThreadStart*>(data);
    delete static_cast<ThreadStart*>(data);
    static thread_local ThreadEnd end;
    capture::ThreadRecord record;
    record.threadId = CurrentThreadId();
    record.stackBase = capture::CurrentThreadStackBase();
    record.startRoutine = start.routine;
    record.argument = start.argument;
    capture::ThreadRegistry().Add(record);
    end.threadId = record.threadId;
    GiveAlternateStack();
    try {
        return start.routine(start.argument);
    } catch (abi::__forced_unwind&) {
        throw;  // pthread_exit and cancellation unwind through here
    } catch (...) {
        // Nothing in the thread caught it: reported, the thread ends alone and the program goes
        // on; passed on, the runtime ends the program as it would have.
        if (!ReportThreadException()) {
            throw;
        }
    }
    return nullptr;
}

}  // namespace

}  // namespace rudevudid::live

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
    using namespace rudevudid::live;
    static const CreateFunction next =
        reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    if (ForwardsToExecutable()) {
        // The program's hook keeps the registry of the reporter that handles this library.
        static const auto program =
            reinterpret_cast<CreateFunction>(ExecutableExport("pthread_create"));
        return (program != nullptr ? program : next)(thread, attributes, routine, argument);
    }
    auto* start = new (std::nothrow) ThreadStart{routine, argument};
    if (start == nullptr) {
        return next(thread, attributes, routine, argument);
    }
    const int result = next(thread, attributes, StartThread, start);
    if (result != 0) {
        delete start;
    }
    return result;
}
