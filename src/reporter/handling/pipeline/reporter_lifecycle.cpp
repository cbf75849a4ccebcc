/*
 * Starts and stops the reporter's process-wide state, and runs start-up and shutdown steps so that
 * a throwing step never stops the program. StartReporter fills the shared ReporterState only when
 * the running module has a stored options block, and sets `initialised` last. StopReporter waits
 * until no background delivery is pending while it holds the global lock, clears `initialised`,
 * then runs the added shutdown steps in reverse order. The shutdown steps live in a lazily built
 * list with its own mutex, apart from the global lock.
 */
#include "reporter/handling/pipeline/reporter_lifecycle.h"

#include <unistd.h>

#include <climits>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/shared_options_block.h"
#include "reporter/config/storage/stored_block.h"
#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/handling/pipeline/report_delivery.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/handling/pipeline/thread_stacks.h"
#include "reporter/handling/report/hex_address.h"

namespace rudevudid::capture {
namespace {

struct ShutdownSteps {
    std::mutex lock;
    std::vector<void (*)()> steps;
};

// Built on first call, so the list exists whenever AddShutdownStep is first reached, whatever the
// order of static initialisation.
ShutdownSteps& TheShutdownSteps() {
    static ShutdownSteps steps;
    return steps;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    // A failed getcwd gives an empty string, and RestartProgram then adds no directory change.
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

}  // namespace

void RunCriticalStep(const char* name, void (*step)()) {
    const std::string address =
        HexAddress(reinterpret_cast<std::uintptr_t>(step), HexLetters::kLower);
    const std::string text = std::string(name) + " (Address: " + address + ")";
    // A std::exception passes its what() text to InternalError; anything else passes empty text.
    // Both are swallowed, so the caller goes on.
    try {
        step();
    } catch (const std::exception& error) {
        InternalError(text, reinterpret_cast<std::uintptr_t>(step), error.what(), "", "");
    } catch (...) {
        InternalError(text, reinterpret_cast<std::uintptr_t>(step), "", "", "");
    }
}

void StartReporter(ReporterServices services) {
    ReporterState& reporter = TheReporter();
    // A module without a stored block returns at the next check with only startDirectory set, so a
    // later call tries again.
    if (reporter.initialised) {
        return;
    }
    const RunningModule& module = TheRunningModule();
    reporter.startDirectory = CurrentDirectory();
    auto options =
        std::make_unique<TRurudoModuleOptionsEx>(module.fileName, true, services.freezeWatchdog);
    const StoredOptionsResult stored = LoadStoredOptions(module.fileName, *options, true);
    if (!stored.found) {
        return;
    }
    reporter.moduleOptions = std::move(options);
    reporter.compilationTime = stored.block.compilationTime;
    reporter.startTime = std::time(nullptr);
    reporter.handledCount = 0;
    // Each of the next three is built on the one before, so this order is needed.
    reporter.memory = std::make_unique<ProcessMemory>();
    reporter.modules = std::make_unique<ModuleRegistry>(*reporter.memory);
    reporter.resolver = std::make_unique<ProcessAddressResolver>(*reporter.modules);
    // On Linux the main thread's id equals the process id, which is what gettid answers there.
    reporter.mainThreadId = static_cast<std::uint32_t>(getpid());
    RemoveStaleSharedOptionsBlocks();
    try {
        CreateSharedOptionsBlock(static_cast<std::uint32_t>(getpid()), module.handle);
    } catch (const std::exception&) {
        // The name is taken by an object that is not ours: the reporter works on without its
        // block, which no other module would believe anyway.
    }

    ThreadRecord main;
    main.threadId = reporter.mainThreadId;
    main.stackBase = CurrentThreadStackBase();
    ThreadRegistry().Add(main);

    reporter.services = std::make_unique<const ReporterServices>(std::move(services));
    ServeRunningModuleOptions(reporter.moduleOptions.get());
    InstallThreadSuspendHandler();
    TakeAddressSpaceReserve();
    // Set last, so anything that checks `initialised` sees every field above already filled.
    reporter.initialised = true;
}

void StopReporter() {
    ReporterState& reporter = TheReporter();
    if (!reporter.initialised) {
        return;
    }
    // A handling in progress finishes first, and so does a report it sends on a thread of its
    // own: that thread waits for the global lock, so the lock is let go again for it.
    std::unique_lock guard(reporter.globalLock, std::defer_lock);
    // Between the wait and taking the lock a new background delivery may begin: it is then let go
    // and waited for again.
    for (;;) {
        WaitForBackgroundDelivery();
        guard.lock();
        if (!BackgroundDeliveryPending()) {
            break;
        }
        guard.unlock();
    }
    reporter.initialised = false;
    ServeRunningModuleOptions(nullptr);
    // The steps are copied and run without the list's mutex, so a step may call AddShutdownStep
    // without deadlock. A step added meanwhile does not run this time.
    std::vector<void (*)()> steps;
    {
        std::lock_guard stepsGuard(TheShutdownSteps().lock);
        steps = TheShutdownSteps().steps;
    }
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        (*step)();
    }
    FinishBeforeExit();
    ReleaseAddressSpaceReserve();
}

void AddShutdownStep(void (*step)()) {
    std::lock_guard guard(TheShutdownSteps().lock);
    TheShutdownSteps().steps.push_back(step);
}

}  // namespace rudevudid::capture
