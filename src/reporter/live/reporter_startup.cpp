// The reporter starts before the program's own code and ends after it: a constructor and a
// destructor of this file, which the program links whole.

#include <unistd.h>

#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/file_places.h"
#include "reporter/config/storage/shared_options_block.h"
#include "reporter/config/storage/stored_block.h"
#include "reporter/handling/pipeline/reporter_lifecycle.h"
#include "reporter/handling/pipeline/reporter_services.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/module_role.h"
#include "reporter/live/platform/ending_signals.h"
#include "reporter/live/platform/qt_event_pump.h"
#include "reporter/live/report_delivery_hooks.h"
#include "reporter/outputs/dialogs/companion_presenter.h"
#include "reporter/outputs/mail/mail_client.h"
#include "reporter/sources/watchdog/freeze_watchdog.h"
#include "reporter/x86/dis_asm.h"

namespace rudevudid::live {
namespace {

// Where the reporter's own failures are mailed when a user agrees: the support mailbox of the
// machine, which whoever ships the program forwards to its maintainers.
constexpr const char* kSupportAddress = "rudevudid-support@localhost";

bool MailInternalBug(const std::string& logFile) {
    constexpr const char* kSubject = "RudevuDid 6.0.6 critical bug.";
    return delivery::SendByMailClient(kSupportAddress, kSubject, kSubject,
                                      {{logFile, capture::FileNamePart(logFile)}});
}

// The assembler listing of a report, written by the disassembler.
std::string WriteInstruction(const std::uint8_t* code, std::size_t size, std::uint64_t address) {
    static const delivery::TDisAsm disassembler;
    return disassembler.Decode(code, size, address).text;
}

// The services of a program that carries the reporter: what the handling may not reach itself
// (the dialog companion, the delivery and the mail client of the outputs, the freeze watchdog,
// the program's Qt event loop) and the disassembler of the assembler listing.
capture::ReporterServices ProgramServices() {
    capture::ReporterServices services;
    services.instructionWriter = WriteInstruction;
    services.dialogPresenterFactory = delivery::OpenDialogCompanion;
    services.mainThreadEventPump = FindQtEventPump();
    services.internalBugMailer = MailInternalBug;
    services.delivery = ReportDelivery(services.dialogPresenterFactory);
    services.freezeWatchdog = {capture::StartFreezeWatchdog, capture::StopFreezeWatchdog};
    return services;
}

// A library whose program carries the reporter too keeps only its options (for
// CurrentRudevuDidOptions, and published through its shared block when changed at run time, so
// that the program's reporter sees them) and its listeners; the program's reporter does the
// rest. The block is made by the first change only: a library that changes nothing leaves none.
void StartForwarding() {
    capture::ReporterState& reporter = capture::TheReporter();
    const capture::RunningModule& module = capture::TheRunningModule();
    auto options = std::make_unique<capture::TRurudoModuleOptionsEx>(module.fileName, true);
    options->BeginUpdate();
    capture::LoadStoredOptions(module.fileName, *options, true);
    options->EndUpdate();
    reporter.moduleOptions = std::move(options);
    reporter.memory = std::make_unique<capture::ProcessMemory>();
    reporter.modules = std::make_unique<capture::ModuleRegistry>(*reporter.memory);
    capture::ServeRunningModuleOptions(reporter.moduleOptions.get());
}

void StopForwarding() {
    capture::ServeRunningModuleOptions(nullptr);
    capture::RemoveSharedOptionsBlock(static_cast<std::uint32_t>(getpid()),
                                      capture::TheRunningModule().handle);
}

void Init() {
    DecideForwarding();
    if (ForwardsToExecutable()) {
        StartForwarding();
        return;
    }
    capture::StartReporter(ProgramServices());
    if (capture::TheReporter().initialised) {
        InstallEntryPoints();
        InstallEndingSignalHandlers();
        capture::StartFreezeWatchdog();
    }
}

void Done() {
    if (ForwardsToExecutable()) {
        StopForwarding();
        return;
    }
    if (capture::TheReporter().initialised) {
        RemoveEntryPoints();
        // The watchdog may be waiting for the global lock: it ends before the lock is taken.
        capture::StopFreezeWatchdog();
    }
    capture::StopReporter();
}

// Priority 101 runs before the constructors of the program's static objects (which may throw).
[[gnu::constructor(101)]] void ReporterInit() {
    capture::RunCriticalStep("RDReporter.Init", Init);
}

[[gnu::destructor(101)]] void ReporterDone() {
    capture::RunCriticalStep("RDReporter.Done", Done);
}

}  // namespace
}  // namespace rudevudid::live
