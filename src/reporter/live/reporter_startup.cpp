// The reporter starts before the program's own code and ends after it: a constructor and a
// destructor of this file, which the program links whole.

#include "reporter/capture/pipeline/exception_dialogs.h"
#include "reporter/capture/pipeline/internal_bug_box.h"
#include "reporter/capture/pipeline/process_code_inspector.h"
#include "reporter/capture/pipeline/reporter_lifecycle.h"
#include "reporter/capture/pipeline/reporter_state.h"
#include "reporter/capture/storage/file_places.h"
#include "reporter/delivery/dialogs/companion_presenter.h"
#include "reporter/delivery/disasm/dis_asm.h"
#include "reporter/delivery/mail/mail_client.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/platform/ending_signals.h"
#include "reporter/live/platform/qt_event_pump.h"
#include "reporter/live/report_delivery_hooks.h"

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

void Init() {
    capture::StartReporter();
    if (capture::TheReporter().initialised) {
        capture::SetInstructionWriter(WriteInstruction);
        capture::SetDialogPresenterFactory(delivery::OpenDialogCompanion);
        capture::SetInternalBugMailer(MailInternalBug);
        InstallReportDelivery();
        InstallQtEventPump();
        InstallEntryPoints();
        InstallEndingSignalHandlers();
    }
}

void Done() {
    if (capture::TheReporter().initialised) {
        RemoveEntryPoints();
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
