#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "reporter/capture/stack/address_resolver.h"
#include "reporter/capture/stack/module_registry.h"
#include "reporter/config/options/module_options.h"
#include "reporter/handling/pipeline/dialog_step.h"
#include "reporter/handling/pipeline/reporter_services.h"

namespace rudevudid::capture {

// Per-thread bytes that keep the reporter from re-entering itself. Plain thread-local data, so
// that signal handlers may read and write them.
struct ReporterThreadFlags {
    bool handlingInProgress = false;  // the central entry runs for an exception of this thread
    bool insideReporter = false;      // a thread of the reporter, or one inside its handling
    bool insideRaiseHook = false;     // the raise hook runs in this thread
};
ReporterThreadFlags& CurrentThreadFlags();

// The reporter's process-wide state, created at start-up and freed at shutdown. Everything but
// the atomics and `services` is read and written under `globalLock` only.
struct ReporterState {
    std::atomic<bool> initialised = false;
    std::recursive_mutex globalLock;  // one exception at a time in the whole process

    // What the layers above the handling gave StartReporter, set before `initialised` and never
    // changed while the reporter runs; null before. Read here only where the way in is a signal
    // handler or an exported entry; the steps are handed what they use.
    std::unique_ptr<const ReporterServices> services;

    // The running module's options, from its stored block.
    std::unique_ptr<TRurudoModuleOptionsEx> moduleOptions;
    double compilationTime = 0;  // of the stored block, days from 1899-12-30 (0: unknown)
    std::string startDirectory;  // the current directory at start, for the restart
    std::time_t startTime = 0;
    std::uint32_t mainThreadId = 0;

    std::unique_ptr<ProcessMemory> memory;
    std::unique_ptr<ModuleRegistry> modules;
    std::unique_ptr<ProcessAddressResolver> resolver;

    int handledCount = 0;                     // exceptions reported since start
    std::deque<std::time_t> repeatTimes;      // times of the last `RepeatCount` exceptions
    std::string lastReport;                   // the text of the last report
    std::string bugIdentifier;                // of the last report
    std::string lastMessage;                  // control characters but CR and LF made blanks
    std::atomic<bool> internalError = false;  // the reporter failed itself at least once
    DialogState dialog;  // of the exception being handled; read by the steps after the dialogs
};
ReporterState& TheReporter();

// The 16 MiB of address space held back so that the handling can work when memory runs out:
// released while an exception is handled, taken again afterwards. Both do nothing when the
// reserve is already in that state.
void TakeAddressSpaceReserve();
void ReleaseAddressSpaceReserve();

}  // namespace rudevudid::capture
