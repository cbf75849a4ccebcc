/*
 * Carries one caught exception through the reporter's whole handling. RunHandlingSequence picks
 * the options and filter for the failing module and traces the stack. It builds the report, lets
 * listeners veto it or add data, and shows it on the console, on a web page or in the dialogs. It
 * then saves the report to the log, delivers it, works out the terminate operation and returns the
 * caller's answer. Shared reporter state is updated along the way, and `section` holds the number
 * of the last step reached at any throw.
 */
#include "reporter/capture/pipeline/handling_sequence.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "reporter/capture/log/log_file.h"
#include "reporter/capture/log/log_xml.h"
#include "reporter/capture/options/running_module.h"
#include "reporter/capture/pipeline/bug_identifier.h"
#include "reporter/capture/pipeline/central_entry.h"
#include "reporter/capture/pipeline/dialog_content.h"
#include "reporter/capture/pipeline/dialog_step.h"
#include "reporter/capture/pipeline/exception_record.h"
#include "reporter/capture/pipeline/handling_thread.h"
#include "reporter/capture/pipeline/internal_error.h"
#include "reporter/capture/pipeline/listeners.h"
#include "reporter/capture/pipeline/main_thread_pump.h"
#include "reporter/capture/pipeline/output_channel.h"
#include "reporter/capture/pipeline/process_code_inspector.h"
#include "reporter/capture/pipeline/report_delivery.h"
#include "reporter/capture/pipeline/reporter_state.h"
#include "reporter/capture/pipeline/thread_registry.h"
#include "reporter/capture/pipeline/thread_stacks.h"
#include "reporter/capture/report/report_builder.h"
#include "reporter/capture/report/report_format.h"
#include "reporter/capture/report/stack_table_entries.h"
#include "reporter/capture/storage/file_places.h"
#include "reporter/capture/storage/stored_block.h"
#include "reporter/capture/web_page/web_program.h"

namespace rudevudid::capture {
namespace {

// BehaviourFlags bits read here.
constexpr std::uint16_t kBehaviourPassOnAfterReport = 0x0080;
// ThreadFlags bits that select the other threads whose stacks are traced.
constexpr std::uint8_t kThreadFlagTraceOtherThreads = 0x04 | 0x08;
// Filter handling values.
constexpr std::uint8_t kFilterSwallow = 0;
// Only kFilterFull traces and reports. kFilterStandardHandler passes the exception on and
// kFilterSwallow answers it as handled, both without a report.
constexpr std::uint8_t kFilterStandardHandler = 1;
constexpr std::uint8_t kFilterFull = 2;

// Recorded as the "GUI" warning whenever the dialogs were not shown or were never painted.
constexpr const char* kCannotShowDialog = "Cannot show the DialogBox window.";

// Sixteen upper-case hex digits, zero-padded: 0x401A2B gives "0000000000401A2B". The 17 bytes
// leave room for the terminating zero.
std::string HexAddress(std::uintptr_t address) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(address));
    return text;
}

// The message as reports and dialogs show it (the filter's message, else the exception's own):
// "Unknown error message." for what is no exception, and a full stop at the end.
std::string ReportMessage(const RaisedException& exception, const std::string& customMessage) {
    // The filter's message wins over the exception's own. "Disk full" becomes "Disk full.", while
    // "Done." is kept as it is.
    std::string message = !customMessage.empty()  ? customMessage
                          : exception.isException ? exception.message
                                                  : "Unknown error message.";
    if (message.empty() || message.back() != '.') {
        message += '.';
    }
    return message;
}

// Control characters become blanks, except CR and LF, so the last message keeps its line breaks; a
// tab gives one blank.
std::string LastMessageText(std::string message) {
    for (char& c : message) {
        if (static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n') {
            c = ' ';
        }
    }
    return message;
}

// Runs an event for every receiver in the failing thread.
void RaiseEvent(const std::function<void(TRudevuDidListener&)>& call) {
    // Each listener is called in turn. The events below share one variable across listeners, so
    // each listener sees what earlier ones set.
    RunInFailingThread([&] { ForEachListener(call); });
}

bool ActionEvent(TRurudoExceptionRecord& record, ExceptionAction action) {
    // Starts true: with no listener, or none that objects, the action goes ahead.
    bool execute = true;
    RaiseEvent([&](TRudevuDidListener& listener) {
        if (listener.OnExceptionActionNotify) {
            listener.OnExceptionActionNotify(record, action, execute);
        }
    });
    return execute;
}

bool ErrorEvent(TRurudoExceptionRecord& record, ExceptionAction action) {
    // Starts false: a retry happens only when a listener asks for one.
    bool retry = false;
    RaiseEvent([&](TRudevuDidListener& listener) {
        if (listener.OnExceptionErrorNotify) {
            listener.OnExceptionErrorNotify(record, action, retry);
        }
    });
    return retry;
}

// The state file of the dialogs (geometry, column widths, the user's e-mail address), in the
// reporter's data folder, which the companion may find missing.
std::string DialogStateFile() {
    // Errors while making the folder are ignored, and the path is returned either way.
    const std::string folder = ReporterDataFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder + "/RudevuDid.ini";
}

// The window channel: the dialogs through the installed presenter. When none can be shown (no
// presenter, the companion missing, without a display, or lost on the way), the console form
// goes to standard error and the "GUI" warning is recorded: the user still learns of the
// failure and the report is still saved; the choices stay as the pipeline set them, as when no
// dialog answers. Returns the presenter, which stays open for the clipboard step.
std::unique_ptr<DialogPresenter> ShowDialogs(TRurudoExceptionRecord& record,
                                             const TRurudoModuleOptionsEx& options,
                                             const DialogContent& content, bool alreadyLogged,
                                             DialogState& dialog) {
    std::unique_ptr<DialogPresenter> presenter;
    // A missing factory, or one that throws, leaves the presenter null, and the null presenter is
    // passed on as it is.
    if (const DialogPresenterFactory factory = CurrentDialogPresenterFactory()) {
        try {
            presenter = factory();
        } catch (const std::exception&) {
            presenter.reset();
        }
    }
    DialogStepHooks hooks;
    hooks.customButton = [&record] {
        // Whether the dialog closes after the custom button; a listener sets it.
        bool close = false;
        RaiseEvent([&](TRudevuDidListener& listener) {
            if (listener.OnCustomButtonClick) {
                listener.OnCustomButtonClick(record, close);
            }
        });
        return close;
    };
    hooks.confirmTerminate = [&record] { return ActionEvent(record, kActionBeforeTerminate); };
    // The steps are asked for only with kReportAskSteps and not for a report already in the log.
    // They are also asked for only when the report is sent or logged, the two places the typed
    // steps reach.
    const auto requestSteps = [&](bool sendReport) {
        return (options.ReportFlags() & kReportAskSteps) != 0 && !alreadyLogged &&
               (sendReport || options.LogEnabled());
    };
    // The on-screen flag is cleared on every exit, a throw out of the dialogs included.
    SetDialogOnScreen(true);
    bool shown = false;
    try {
        shown = RunExceptionDialogs(presenter.get(), content, dialog, hooks, requestSteps);
    } catch (...) {
        SetDialogOnScreen(false);
        throw;
    }
    SetDialogOnScreen(false);
    // A dialog that ran but was never painted counts as unseen, so the console form is written
    // too.
    if (!shown || !dialog.Painted) {
        RecordWarning(eeShowError, "GUI", kCannotShowDialog);
        WriteConsoleForm(content.message, record.reportText);
    }
    // When no dialogs were shown, no presenter is returned, which turns off the clipboard step
    // later.
    if (!shown) {
        presenter.reset();
    }
    return presenter;
}

// Control characters of what the user typed must not break the report's lines.
std::string SingleLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 32) {
            c = ' ';
        }
    }
    return text;
}

// The e-mail address and the steps the user typed go into the report, and so into the log
// and whatever is delivered.
void AddUserInput(const DialogState& dialog, const ReportTexts& texts, BugReportParts& report,
                  std::string& reportText) {
    // Nothing was typed, so the report parts and text are left as they are.
    if (dialog.UserEmail.empty() && dialog.UserSteps.empty()) {
        return;
    }
    if (!dialog.UserEmail.empty()) {
        ReplaceUserEmailLine(report.parts.general, SingleLine(dialog.UserEmail));
    }
    if (!dialog.UserSteps.empty()) {
        report.parts.customSections.push_back(StepsSectionText(dialog.UserSteps, texts));
    }
    // The text is rebuilt from the changed parts, so it matches what the log and the delivery
    // receive.
    reportText = BugReportText(report.parts);
}

std::string LogFilePath(const TRurudoModuleOptionsEx& options) {
    return UsableFileName(ExpandEnvironmentStrings(options.LogFileName()), false, false);
}

// The duplicate check: whether an entry with this bug identifier is in the log already; when
// one is, its count is raised by one.
bool CountDuplicate(const TRurudoModuleOptionsEx& options, const std::string& bugIdentifier) {
    // The bug identifier is looked up in the entries' item "2.7". The first match's item "2.8"
    // holds its count.
    TLogFile log(LogFilePath(options), false);
    const int index = log.FindEntry({"2.7"}, {bugIdentifier});
    if (index < 0) {
        return false;
    }
    char* end = nullptr;
    const std::string countText = log.GetEntryItem("2.8", index);
    long count = std::strtol(countText.c_str(), &end, 10);
    // A missing, non-numeric or non-positive count is taken as 1, so "" and "abc" both become "2",
    // while "3" becomes "4". Errors thrown here reach the caller, which records them as a warning.
    if (countText.empty() || *end != '\0' || count < 1) {
        count = 1;
    }
    log.SetEntryItem("2.8", std::to_string(count + 1), index, "Count");
    log.FlushLog();
    return true;
}

// The save sequence with its events and retry.
void SaveToLog(TRurudoExceptionRecord& record, const TRurudoModuleOptionsEx& options,
               bool alreadyLogged) {
    // A listener that vetoes the save also suppresses the after-log event.
    if (!ActionEvent(record, kActionBeforeLog)) {
        return;
    }
    for (;;) {
        try {
            // Each attempt reopens the log. A failure is recorded, and listeners may ask for
            // another try, so the loop ends on success or on the first refusal.
            TLogFile log(LogFilePath(options), false);
            // A duplicate already counted in the log is not added again, but the log is still
            // flushed.
            if (!alreadyLogged) {
                log.AddEntry(record.reportText, options.LogMaxEntries());
            }
            log.FlushLog();
            break;
        } catch (const std::exception& error) {
            RecordWarning(eeLogError, "Log", error.what());
        }
        if (!ErrorEvent(record, kActionAfterLog)) {
            break;
        }
    }
    // Sent after a success and after giving up alike.
    ActionEvent(record, kActionAfterLog);
}

void SetReportEnvironment(const RaisedException& exception, const std::string& moduleFile,
                          const std::string& report) {
    // Each exception overwrites the previous values. The description and version variables are set
    // empty, and _LineBreak carries CR LF.
    const std::string& main = TheRunningModule().fileName;
    setenv("_MainModuleName", main.c_str(), 1);
    setenv("_MainModuleDesc", "", 1);
    setenv("_MainModuleVer", "", 1);
    setenv("_ExceptModuleName", moduleFile.c_str(), 1);
    setenv("_ExceptModuleDesc", "", 1);
    setenv("_ExceptModuleVer", "", 1);
    setenv("_ExceptMsg", exception.message.c_str(), 1);
    setenv("_BugReport", report.c_str(), 1);
    setenv("_LineBreak", "\r\n", 1);
}

// The picture of the screen, taken before the dialogs for a report that may carry it; dropped
// once its file is written or when the handling ends without it.
class HeldScreenshot {
  public:
    explicit HeldScreenshot(const ReportDeliveryHooks& hooks) : hooks_(hooks) {}
    ~HeldScreenshot() { Release(); }
    HeldScreenshot(const HeldScreenshot&) = delete;
    HeldScreenshot& operator=(const HeldScreenshot&) = delete;

    // Captures only when a release hook exists too, so every held picture can be given back.
    void Capture(bool foregroundOnly) {
        if (hooks_.captureScreen != nullptr && hooks_.releaseScreenshot != nullptr) {
            hooks_.captureScreen(foregroundOnly);
            held_ = true;
        }
    }
    // The log file name is handed to the saveScreenshot hook. Without that hook nothing is
    // written, but the picture is still released later.
    void Save(const std::string& logFileName) {
        if (held_ && hooks_.saveScreenshot != nullptr) {
            hooks_.saveScreenshot(logFileName);
        }
    }
    // held_ is cleared first, so the release runs only once, whether called directly or from the
    // destructor on an early return.
    void Release() {
        if (held_) {
            held_ = false;
            hooks_.releaseScreenshot();
        }
    }

  private:
    const ReportDeliveryHooks& hooks_;
    bool held_ = false;
};

bool MustDeliver(const ReportDeliveryHooks& hooks, const TRurudoModuleOptionsEx& options,
                 bool alreadyLogged, bool sendReport) {
    // Both hooks are needed; the decision itself belongs to mustDeliver.
    return hooks.deliver != nullptr && hooks.mustDeliver != nullptr &&
           hooks.mustDeliver(options, alreadyLogged, sendReport);
}

// The terminate operation that ends the handling: the one requested so far (the user's choice),
// replaced by RepeatAction when the last RepeatCount exceptions came within RepeatMinutes, else
// the filter's action when nothing is requested yet.
TerminateKind EndOfHandlingTerminate(TerminateKind requested, const TRurudoModuleOptionsEx& options,
                                     std::uint8_t filterAction) {
    const ReporterState& reporter = TheReporter();
    // Say RepeatCount is 3 and RepeatMinutes is 5, with the last three exceptions at 0, 120 and
    // 240 seconds. Since 240 <= 300, RepeatAction replaces the user's choice. repeatTimes is cut
    // to RepeatCount entries, so front() is the oldest of them.
    if (options.RepeatAction() != kTerminateNone && options.RepeatCount() > 0 &&
        reporter.repeatTimes.size() >= static_cast<std::size_t>(options.RepeatCount()) &&
        reporter.repeatTimes.back() - reporter.repeatTimes.front() <=
            static_cast<std::time_t>(options.RepeatMinutes()) * 60) {
        requested = static_cast<TerminateKind>(options.RepeatAction());
    }
    // Filter actions 1 and 2 are taken as the terminate kinds of the same number. Any other value
    // leaves kTerminateNone.
    if (requested == kTerminateNone && (filterAction == 1 || filterAction == 2)) {
        requested = static_cast<TerminateKind>(filterAction);
    }
    return requested;
}

// What goes out besides the report: with SendFlags 0x0004 the whole log as read back after
// saving instead of the report (the report itself when the log holds nothing, so that a
// delivery never goes out empty), and its XML export for SendFlags 0x0008 (this report's entry
// alone when the log holds nothing).
void AddLogTexts(DeliveryJob& job, const TRurudoModuleOptionsEx& options) {
    const std::uint16_t flags = options.SendFlags();
    // Neither flag is set, so the job keeps the report and gets no XML.
    if ((flags & (kSendWholeLog | kSendXmlCopy)) == 0) {
        return;
    }
    std::optional<TLogFile> log;
    if (options.LogEnabled()) {
        try {
            // The log is opened only when logging is on. A failure to open it is recorded and
            // leaves the log absent, so the report stands in for it.
            log.emplace(job.logFileName, true);
        } catch (const std::exception& error) {
            RecordWarning(eeLogError, "Log", error.what());
        }
    }
    const bool logHasEntries = log && log->EntryCount() > 0;
    if ((flags & kSendWholeLog) != 0 && logHasEntries) {
        job.reportText = log->GetLogText();
    }
    if ((flags & kSendXmlCopy) != 0) {
        // When there are no entries, EntryXml makes an entry from the report text alone.
        job.logXml = logHasEntries ? log->LogXml() : EntryXml(job.reportText, kReporterVersion);
    }
}

}  // namespace

HandlingOutcome RunHandlingSequence(const CentralEntryRequest& request, int& section) {
    ReporterState& reporter = TheReporter();
    HandlingOutcome outcome;
    const TExceptNotifyParams& params = request.params;
    const RaisedException& exception = request.exception;

    section = 1;
    // One time serves the whole handling: the report, the repeat check and the delivery.
    const std::time_t exceptionTime = std::time(nullptr);
    // A copy of the registered threads is taken now, for tracing the other threads.
    const std::vector<ThreadRecord> threads = ThreadRegistry().WorkingCopy();
    reporter.memory->Refresh();

    // Owned in one piece with its copies: a delivery on a thread of its own outlives this call.
    const auto handled = std::make_shared<HandledException>();
    handled->exception = exception;

    section = 101;
    const TRurudoModuleInfo* module = reporter.modules->ModuleOf(request.address);
    // Names the module that holds the raise address, or the running module when no known module
    // does. The name appears in the report and the environment.
    const std::string moduleFile = module ? module->fileName : TheRunningModule().fileName;
    std::unique_ptr<TRurudoModuleOptionsEx>& options = handled->options;
    // Options are made for that module, filled from the reporter's module options, and then given
    // the running module's file name.
    options = std::make_unique<TRurudoModuleOptionsEx>(moduleFile, false);
    options->Assign(reporter.moduleOptions.get());
    options->SetModuleFileName(TheRunningModule().fileName);
    // Looks up the options' texts by index for the report and dialog parts.
    const ReportTexts texts = [&](int index) { return options->GetText(index); };

    section = 2;
    std::string customMessage;
    std::uint8_t handling = kFilterFull;
    std::uint8_t dialogKind = options->DialogKind();
    std::uint8_t filterAction = 0;
    bool filterChoseDialog = false;
    // A matching filter decides the handling, the fallback terminate action and the message.
    // FilterDialog 1 keeps the options' dialog kind, 0 gives 0, and any other N gives N - 1, so 3
    // gives 2.
    if (const TRurudoExceptionFilter* filter = options->MatchingFilter(
            exception.ancestry, params.handled, request.kind == EntryKind::kThreadWrapper)) {
        section = 201;
        handling = filter->FilterHandling;
        filterAction = filter->FilterAction;
        if (filter->FilterDialog != 1) {
            dialogKind = filter->FilterDialog == 0 ? 0 : filter->FilterDialog - 1;
            filterChoseDialog = true;
        }
        customMessage = filter->FilterMessage;
    }

    // Whether a report may go out at all; the user's decision follows with the dialog.
    section = 3;
    const ReportDeliveryHooks& delivery = CurrentReportDeliveryHooks();
    // Needs both a delivery hook and a mail or web method. This only decides whether the
    // screenshot is taken.
    const bool mayDeliver =
        delivery.deliver != nullptr && (options->MailMethod() != 0 || options->WebMethod() != 0);
    HeldScreenshot screenshot(delivery);

    TRurudoStackList& stack = handled->stack;
    // Other handlings leave the stack empty and skip the report.
    if (handling == kFilterFull) {
        section = 4;
        TraceRequest trace;
        trace.exceptionAddress = request.address;
        trace.threadId = params.threadId;
        trace.stackPosition = params.stackPosition;
        trace.stackTop = params.stackTop;
        // There are three sources, tried in order. A stack prepared by the caller is copied entry
        // by entry, recorded return addresses are resolved, or else the stack is traced live.
        if (params.preparedStack) {
            for (std::size_t i = 0; i < params.preparedStack->size(); ++i) {
                stack.Append(std::make_unique<StackEntry>((*params.preparedStack)[i]));
            }
        } else if (!params.recordedStack.empty()) {
            TraceReturnAddresses(stack, trace, params.recordedStack, *reporter.memory,
                                 *reporter.resolver);
        } else {
            TraceStack(stack, trace, *reporter.memory, *reporter.resolver);
        }
        // The identifier comes from the failing thread's frames alone, before the other threads'
        // stacks are appended to the same list.
        reporter.bugIdentifier =
            BugIdentifier(exception.isException ? exception.typeName : "Unknown exception type",
                          stack, params.threadId);
        if ((options->ThreadFlags() & kThreadFlagTraceOtherThreads) != 0) {
            TraceOtherThreads(stack, threads, params.threadId, *reporter.memory,
                              *reporter.resolver);
        }
        section = 5;
    }

    TRurudoExceptionRecord& record = handled->record;
    // The record points into `handled`, which the delivery job shares, so these pointers stay
    // valid on a delivery thread.
    record.raisedObject = &handled->exception;
    record.raiseAddress = request.address;
    record.threadId = params.threadId;
    record.callStack = &stack;
    record.modules = reporter.modules.get();
    record.options = options.get();

    // Thread wrappers and filtered handlings skip the report, dialogs, log and delivery; only the
    // answer at the end applies.
    if (request.kind != EntryKind::kThreadWrapper && handling == kFilterFull) {
        section = 6;
        const bool console = ConsoleProgram();
        ReportInputs inputs;
        inputs.exceptionTime = exceptionTime;
        inputs.items = options->GeneralItems();
        inputs.windowed = !console;
        inputs.reportFlags = options->ReportFlags();
        inputs.stack = StackTableEntries(stack, options->ThreadFlags(), params.threadId,
                                         ProcessThreadFacts, texts);
        inputs.registers = params.context;
        inputs.exceptionAddress = request.address;
        std::optional<ProcessCodeInspector> code;
        if (const InstructionWriter writer = CurrentInstructionWriter()) {
            code.emplace(*reporter.resolver, writer);
            inputs.code = &*code;
        }
        inputs.texts = texts;
        GeneralFacts& facts = inputs.facts;
        if (reporter.compilationTime != 0) {
            facts.compilationDate = ReportDate(UnixTimeFromDayCount(reporter.compilationTime));
        }
        // An address of 0 shows as empty.
        facts.address = request.address != 0 ? HexAddress(request.address) : "";
        facts.moduleName = FileNamePart(moduleFile);
        facts.type = exception.isException ? exception.typeName : "Unknown exception type";
        facts.message = ReportMessage(exception, customMessage);
        facts.id = reporter.bugIdentifier;
        // A report part that fails goes to InternalError with its part number.
        const auto failed = [](int part, const std::string& message) {
            InternalError(std::to_string(part), 0, message, "", "");
        };
        section = 7;
        BugReportParts report = MakeBugReportParts(inputs, failed);
        record.reportText = BugReportText(report.parts);

        bool alreadyLogged = false;
        if ((options->ReportFlags() & kReportCountDuplicates) != 0) {
            section = 703;
            try {
                // A log that cannot be read is recorded as a warning, and the report counts as
                // new.
                alreadyLogged = CountDuplicate(*options, reporter.bugIdentifier);
            } catch (const std::exception& error) {
                RecordWarning(eeLogError, "Log", error.what());
            }
        }
        section = 705;
        LastWarning() = {};
        section = 706;
        // Set before the listeners run, so the variables describe this exception.
        SetReportEnvironment(exception, moduleFile, record.reportText);

        bool handle = true;
        // Handled exceptions go to OnHandledExceptionNotify, the others to OnExceptionNotify. Any
        // listener can clear `handle`.
        RaiseEvent([&](TRudevuDidListener& listener) {
            auto& notify =
                params.handled ? listener.OnHandledExceptionNotify : listener.OnExceptionNotify;
            if (notify) {
                notify(record, handle);
            }
        });
        section = 8;
        // A listener refused the report, so the exception is passed on at once. Nothing is
        // counted, shown, logged or delivered.
        if (!handle) {
            outcome.answer = kAnswerPassOn;
            return outcome;
        }
        // Taken before any dialog covers the program's windows.
        if (mayDeliver && (options->SendFlags() & kSendScreenshot) != 0) {
            // Taken only when a delivery is possible and the screenshot flag is set. Whether the
            // picture is used is decided after the dialogs.
            screenshot.Capture((options->SendFlags() & kSendForegroundOnly) != 0);
        }
        if (options->RepeatAction() != kTerminateNone) {
            // Only the last RepeatCount times are kept, and at least one. With RepeatCount 3, a
            // fourth exception drops the oldest time.
            reporter.repeatTimes.push_back(exceptionTime);
            while (reporter.repeatTimes.size() >
                   static_cast<std::size_t>(std::max(options->RepeatCount(), 1))) {
                reporter.repeatTimes.pop_front();
            }
        }

        std::vector<std::string> customLines;
        RaiseEvent([&](TRudevuDidListener& listener) {
            if (listener.OnCustomDataRequest) {
                listener.OnCustomDataRequest(record, customLines);
            }
        });
        // Custom lines are added only when that general item is on. The report is then built again
        // with them, replacing the text the listeners saw.
        if (!customLines.empty() && options->GeneralItem(47)) {
            for (const std::string& line : customLines) {
                inputs.customData += line + "\r\n";
            }
            report = MakeBugReportParts(inputs, failed);
            record.reportText = BugReportText(report.parts);
        }

        section = 9;
        // Raised before the dialogs, which show the count.
        ++reporter.handledCount;
        section = 10;
        reporter.lastMessage = LastMessageText(facts.message);
        reporter.lastReport = record.reportText;

        section = 11;
        if (!filterChoseDialog) {
            // Read again after the listeners, which can reach the options through record.options.
            // This is skipped when the filter fixed the dialog kind.
            dialogKind = options->DialogKind();
        }
        DialogState& dialog = reporter.dialog;
        // The dialog state is reset for each exception. These defaults stand as the choices when
        // no dialog answers, as on the console or web channel.
        dialog = DialogState{};
        dialog.CurrentDialogKind = dialogKind;
        dialog.choices.SendReport = options->MailMethod() != 0 || options->WebMethod() != 0;
        dialog.choices.AttachScreenshot = (options->SendFlags() & kSendScreenshot) != 0;
        std::unique_ptr<DialogPresenter> presenter;
        if (dialogKind != kDialogNone) {
            section = 12;
            if (ActionEvent(record, kActionBeforeDialog)) {
                section = 13;
                const std::string& message = facts.message;
                switch (ChooseOutputChannel(params.channelHint, console)) {
                    case OutputChannel::kConsole:
                        if (!WriteConsoleForm(message, record.reportText)) {
                            RecordWarning(eeShowError, "Console", "");
                        }
                        break;
                    case OutputChannel::kWeb:
                        // The page shows text 4, a blank line and the report.
                        ProduceErrorPage(texts(4) + "\r\n\r\n" + record.reportText, *options);
                        break;
                    case OutputChannel::kWindow: {
                        DialogContentInputs content;
                        content.options = options.get();
                        content.report = &report;
                        content.stack = &inputs.stack;
                        content.mainModule = FileNamePart(TheRunningModule().fileName);
                        content.message = message;
                        content.alreadyLogged = alreadyLogged;
                        content.exceptionsHandled = reporter.handledCount;
                        content.stateFile = DialogStateFile();
                        presenter = ShowDialogs(record, *options, MakeDialogContent(content),
                                                alreadyLogged, dialog);
                        break;
                    }
                }
                // Runs for every channel, though typed input comes only from the dialogs.
                // lastReport is updated to match the text that will be logged.
                AddUserInput(dialog, texts, report, record.reportText);
                reporter.lastReport = record.reportText;
                section = 14;
                ActionEvent(record, kActionAfterDialog);
            }
        } else if (IsWebProgram()) {
            // Without a dialog a web program still answers the request it failed.
            ProduceErrorPage(facts.message, *options);
        }

        // Decided before the log step, so the screenshot can be written or dropped. It is decided
        // again below, since removing an old log can make the report count as new.
        bool mustDeliver =
            MustDeliver(delivery, *options, alreadyLogged, dialog.choices.SendReport);
        if (mustDeliver && dialog.choices.AttachScreenshot) {
            screenshot.Save(LogFilePath(*options));
        }
        // The picture is released now, whether it was saved or not, so it is not held during the
        // log step and the delivery.
        screenshot.Release();

        section = 15;
        if ((options->ReportFlags() & kReportDeleteLogOnNewVersion) != 0) {
            try {
                const std::string path = LogFilePath(*options);
                const TLogFile log(path, true);
                // The log is removed when its last entry was written by another reporter version.
                if (log.EntryCount() > 0 &&
                    log.EntryVersion(log.EntryCount() - 1) != kReporterVersion &&
                    std::remove(path.c_str()) == 0) {
                    // The entry counted as a duplicate went with the old log: this report is
                    // saved anew and counts as new for the delivery.
                    alreadyLogged = false;
                }
            } catch (const std::exception& error) {
                RecordWarning(eeLogError, "Log", error.what());
            }
        }
        mustDeliver = MustDeliver(delivery, *options, alreadyLogged, dialog.choices.SendReport);
        if (options->LogEnabled()) {
            SaveToLog(record, *options, alreadyLogged);
        }
        // The clipboard is reached only through a presenter whose dialogs were shown. The
        // presenter is closed right after.
        if (dialog.choices.CopyToClipboard && presenter &&
            !presenter->CopyToClipboard(record.reportText)) {
            RecordWarning(eeShowError, "Clipboard", "");
        }
        presenter.reset();

        TerminateKind requested = kTerminateNone;
        if (dialog.TerminateRequested) {
            // A terminate request from the user becomes kTerminateEnd when the options ask for it,
            // else kTerminateRestart.
            requested =
                options->TerminateOperation() == kTerminateEnd ? kTerminateEnd : kTerminateRestart;
        }

        section = 16;
        bool deliveredOnItsOwnThread = false;
        if (mustDeliver) {
            DeliveryJob job;
            job.handled = handled;
            job.reportText = record.reportText;
            job.attachScreenshot = dialog.choices.AttachScreenshot;
            job.webApplication = IsWebProgram();
            if (job.webApplication) {
                job.lastHtmlPage = LastHtmlPage();
            }
            job.logFileName = LogFilePath(*options);
            job.exceptionTime = exceptionTime;
            job.version = facts.versionNumber;
            job.bugId = reporter.bugIdentifier;
            job.message = facts.message;
            AddLogTexts(job, *options);
            // The delivery ends the handling: on this thread the terminate operation is handed
            // back to the central entry, on the delivery's own thread it is carried out there.
            const std::thread::id handlingThread = std::this_thread::get_id();
            // Shared with finish. When the delivery calls finish on this thread, the kind is
            // stored here and returned below; otherwise it stays kTerminateNone.
            auto decided = std::make_shared<TerminateKind>(kTerminateNone);
            // A plain pointer is enough here, because the options belong to `handled`, which the
            // job keeps alive.
            const TRurudoModuleOptionsEx* working = options.get();
            job.finish = [handlingThread, decided, requested, working, filterAction] {
                const TerminateKind kind =
                    EndOfHandlingTerminate(requested, *working, filterAction);
                if (std::this_thread::get_id() == handlingThread) {
                    *decided = kind;
                    return;
                }
                // On the delivery's own thread, finish clears the background mark and carries out
                // the terminate operation itself. It passes the seconds elapsed since the
                // reporter's start time.
                MarkBackgroundDelivery(false);
                if (kind != kTerminateNone) {
                    const ReporterState& state = TheReporter();
                    CarryOutTerminateOperation(
                        kind, state.startDirectory,
                        static_cast<long>(std::time(nullptr) - state.startTime), FinishBeforeExit);
                }
            };
            // The mark is set before the delivery. It is cleared here on a throw or when the
            // delivery stayed on this thread; otherwise finish clears it.
            MarkBackgroundDelivery(true);
            try {
                deliveredOnItsOwnThread = delivery.deliver(std::move(job), RunsOnExceptionThread());
            } catch (...) {
                MarkBackgroundDelivery(false);
                throw;
            }
            if (!deliveredOnItsOwnThread) {
                MarkBackgroundDelivery(false);
                outcome.terminate = *decided;
            }
        } else {
            section = 17;
            outcome.terminate = EndOfHandlingTerminate(requested, *options, filterAction);
        }
        ThreadRegistry().SetReported(params.threadId, true);
    }

    // The pass-on behaviour flag overrides a swallow filter. A full handling without that flag
    // keeps the outcome's initial answer.
    if ((options->BehaviourFlags() & kBehaviourPassOnAfterReport) != 0 ||
        handling == kFilterStandardHandler) {
        outcome.answer = kAnswerPassOn;
    } else if (handling == kFilterSwallow) {
        outcome.answer = kAnswerHandled;
    }
    section = 18;
    return outcome;
}

}  // namespace rudevudid::capture
