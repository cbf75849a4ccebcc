#include "reporter/handling/pipeline/handling_sequence.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "reporter/config/options/exception_module_options.h"
#include "reporter/config/options/report_variables.h"
#include "reporter/config/options/running_module.h"
#include "reporter/config/options/text_names.h"
#include "reporter/config/storage/file_places.h"
#include "reporter/config/storage/stored_block.h"
#include "reporter/handling/log/log_file.h"
#include "reporter/handling/log/log_xml.h"
#include "reporter/handling/pipeline/bug_identifier.h"
#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/dialog_content.h"
#include "reporter/handling/pipeline/dialog_step.h"
#include "reporter/handling/pipeline/exception_record.h"
#include "reporter/handling/pipeline/handling_thread.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/handling/pipeline/listeners.h"
#include "reporter/handling/pipeline/main_thread_pump.h"
#include "reporter/handling/pipeline/output_channel.h"
#include "reporter/handling/pipeline/process_code_inspector.h"
#include "reporter/handling/pipeline/report_delivery.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/handling/pipeline/thread_stacks.h"
#include "reporter/handling/report/hex_address.h"
#include "reporter/handling/report/module_version.h"
#include "reporter/handling/report/report_builder.h"
#include "reporter/handling/report/report_format.h"
#include "reporter/handling/report/stack_table_entries.h"
#include "reporter/handling/web_page/web_program.h"

namespace rudevudid::capture {
namespace {

// Filter handling values.
constexpr std::uint8_t kFilterSwallow = 0;
constexpr std::uint8_t kFilterStandardHandler = 1;
constexpr std::uint8_t kFilterFull = 2;

constexpr const char* kCannotShowDialog = "Cannot show the DialogBox window.";

// The message as reports and dialogs show it (the filter's message, else the exception's own):
// "Unknown error message." for what is no exception, and a full stop at the end.
std::string ReportMessage(const RaisedException& exception, const std::string& customMessage) {
    std::string message = !customMessage.empty()  ? customMessage
                          : exception.isException ? exception.message
                                                  : "Unknown error message.";
    if (message.empty() || message.back() != '.') {
        message += '.';
    }
    return message;
}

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
    RunInFailingThread([&] { ForEachListener(call); });
}

bool ActionEvent(TRurudoExceptionRecord& record, ExceptionAction action) {
    bool execute = true;
    RaiseEvent([&](TRudevuDidListener& listener) {
        if (listener.OnExceptionActionNotify) {
            listener.OnExceptionActionNotify(record, action, execute);
        }
    });
    return execute;
}

bool ErrorEvent(TRurudoExceptionRecord& record, ExceptionAction action) {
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
    const std::string folder = ReporterDataFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder + "/RudevuDid.ini";
}

// The window channel: the dialogs through a presenter that `dialogs` makes. When none can be
// shown (no factory, the companion missing, without a display, or lost on the way), the console
// form goes to standard error and the "GUI" warning is recorded: the user still learns of the
// failure and the report is still saved; the choices stay as the pipeline set them, as when no
// dialog answers. Returns the presenter, which stays open for the clipboard step.
std::unique_ptr<DialogPresenter> PresentDialogs(const DialogPresenterFactory& dialogs,
                                                TRurudoExceptionRecord& record,
                                                const TRurudoModuleOptionsEx& options,
                                                const DialogContent& content, bool alreadyLogged,
                                                DialogState& dialog) {
    std::unique_ptr<DialogPresenter> presenter;
    if (dialogs) {
        try {
            presenter = dialogs();
        } catch (const std::exception&) {
            presenter.reset();
        }
    }
    DialogStepHooks hooks;
    hooks.customButton = [&record] {
        bool close = false;
        RaiseEvent([&](TRudevuDidListener& listener) {
            if (listener.OnCustomButtonClick) {
                listener.OnCustomButtonClick(record, close);
            }
        });
        return close;
    };
    hooks.confirmTerminate = [&record] { return ActionEvent(record, kActionBeforeTerminate); };
    const auto requestSteps = [&](bool sendReport) {
        return (options.ReportFlags() & kReportAskSteps) != 0 && !alreadyLogged &&
               (sendReport || options.LogEnabled());
    };
    SetDialogOnScreen(true);
    bool shown = false;
    try {
        shown = RunExceptionDialogs(presenter.get(), content, dialog, hooks, requestSteps);
    } catch (...) {
        SetDialogOnScreen(false);
        throw;
    }
    SetDialogOnScreen(false);
    if (!shown || !dialog.Painted) {
        RecordWarning(eeShowError, "GUI", kCannotShowDialog);
        WriteConsoleForm(content.message, record.reportText);
    }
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
    if (dialog.UserEmail.empty() && dialog.UserSteps.empty()) {
        return;
    }
    if (!dialog.UserEmail.empty()) {
        ReplaceUserEmailLine(report.parts.general, SingleLine(dialog.UserEmail));
    }
    if (!dialog.UserSteps.empty()) {
        report.parts.customSections.push_back(StepsSectionText(dialog.UserSteps, texts));
    }
    reportText = BugReportText(report.parts);
}

std::string LogFilePath(const TRurudoModuleOptionsEx& options) {
    return UsableFileName(ExpandEnvironmentStrings(options.LogFileName()), false, false);
}

// The duplicate check: whether an entry with this bug identifier is in the log already; when
// one is, its count is raised by one.
bool CountDuplicate(const TRurudoModuleOptionsEx& options, const std::string& bugIdentifier) {
    TLogFile log(LogFilePath(options), false);
    const int index = log.FindEntry({"2.7"}, {bugIdentifier});
    if (index < 0) {
        return false;
    }
    char* end = nullptr;
    const std::string countText = log.GetEntryItem("2.8", index);
    long count = std::strtol(countText.c_str(), &end, 10);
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
    if (!ActionEvent(record, kActionBeforeLog)) {
        return;
    }
    for (;;) {
        try {
            TLogFile log(LogFilePath(options), false);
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
    ActionEvent(record, kActionAfterLog);
}

// The variables that the texts (and listeners, through ReportVariable) may refer to. They stay
// in the reporter's table: the failing program's other threads go on running during the handling
// and may read the environment, which setenv would change under them.
void SetReportVariables(const RaisedException& exception, const std::string& moduleFile,
                        const GeneralFacts& facts, const std::string& report) {
    SetReportVariable("_MainModuleName", TheRunningModule().fileName);
    SetReportVariable("_MainModuleDesc", "");
    SetReportVariable("_MainModuleVer", facts.versionNumber);
    SetReportVariable("_ExceptModuleName", moduleFile);
    SetReportVariable("_ExceptModuleDesc", "");
    SetReportVariable("_ExceptModuleVer", facts.moduleVersion);
    SetReportVariable("_ExceptMsg", exception.message);
    SetReportVariable("_BugReport", report);
    SetReportVariable("_LineBreak", "\r\n");
}

// The picture of the screen, taken before the dialogs for a report that may carry it; dropped
// once its file is written or when the handling ends without it.
class HeldScreenshot {
  public:
    explicit HeldScreenshot(const ReportDeliveryHooks& hooks) : hooks_(hooks) {}
    ~HeldScreenshot() { Release(); }
    HeldScreenshot(const HeldScreenshot&) = delete;
    HeldScreenshot& operator=(const HeldScreenshot&) = delete;

    void Capture(bool foregroundOnly) {
        if (hooks_.captureScreen && hooks_.releaseScreenshot) {
            hooks_.captureScreen(foregroundOnly);
            held_ = true;
        }
    }
    void Save(const std::string& logFileName) {
        if (held_ && hooks_.saveScreenshot) {
            hooks_.saveScreenshot(logFileName);
        }
    }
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
    return hooks.deliver && hooks.mustDeliver &&
           hooks.mustDeliver(options, alreadyLogged, sendReport);
}

// Whether the last RepeatCount exceptions came within RepeatMinutes.
bool RepeatLimitReached(const ReporterState& reporter, const TRurudoModuleOptionsEx& options) {
    return options.RepeatAction() != kTerminateNone && options.RepeatCount() > 0 &&
           reporter.repeatTimes.size() >= static_cast<std::size_t>(options.RepeatCount()) &&
           reporter.repeatTimes.back() - reporter.repeatTimes.front() <=
               static_cast<std::time_t>(options.RepeatMinutes()) * 60;
}

// A program that ends or starts again although nobody asked for it in a dialog says why, where
// its user or its supervisor looks for it even when no dialog is shown.
void SayRepeatLimitReached(const TRurudoModuleOptionsEx& options, TerminateKind kind) {
    std::fprintf(stderr, "RudevuDid: %d exceptions within %d minute(s): the program %s.\n",
                 options.RepeatCount(), options.RepeatMinutes(),
                 kind == kTerminateRestart ? "starts again" : "ends");
    std::fflush(stderr);
}

// The terminate operation requested so far, else the filter's action.
TerminateKind RequestedOrFilterTerminate(TerminateKind requested, std::uint8_t filterAction) {
    if (requested == kTerminateNone && (filterAction == 1 || filterAction == 2)) {
        return static_cast<TerminateKind>(filterAction);
    }
    return requested;
}

// The terminate operation that ends the handling: the one requested so far (the user's choice),
// replaced by RepeatAction when the last RepeatCount exceptions came within RepeatMinutes, else
// the filter's action when nothing is requested yet.
TerminateKind EndOfHandlingTerminate(const ReporterState& reporter, TerminateKind requested,
                                     const TRurudoModuleOptionsEx& options,
                                     std::uint8_t filterAction) {
    if (RepeatLimitReached(reporter, options)) {
        requested = static_cast<TerminateKind>(options.RepeatAction());
        SayRepeatLimitReached(options, requested);
    }
    return RequestedOrFilterTerminate(requested, filterAction);
}

// What goes out besides the report: with SendFlags 0x0004 the whole log as read back after
// saving instead of the report (the report itself when the log holds nothing, so that a
// delivery never goes out empty), and its XML export for SendFlags 0x0008 (this report's entry
// alone when the log holds nothing).
void AddLogTexts(DeliveryJob& job, const TRurudoModuleOptionsEx& options) {
    const std::uint16_t flags = options.SendFlags();
    if ((flags & (kSendWholeLog | kSendXmlCopy)) == 0) {
        return;
    }
    std::optional<TLogFile> log;
    if (options.LogEnabled()) {
        try {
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
        job.logXml = logHasEntries ? log->LogXml() : EntryXml(job.reportText, kReporterVersion);
    }
}

// A report part that failed goes to the internal-error procedure under its own section; the
// report is made without it.
void ReportPartFailed(int part, const std::string& message) {
    InternalError(std::to_string(part), 0, message, "", "");
}

// One handling, step by step. Each step sets the section number that an internal error names
// when it fails, so the numbers stay where the steps have always been.
class HandlingSequence {
  public:
    HandlingSequence(ReporterState& reporter, const ReporterServices& services,
                     const CentralEntryRequest& request, int& section)
        : request_(request),
          params_(request.params),
          exception_(request.exception),
          section_(section),
          reporter_(reporter),
          services_(services),
          delivery_(services.delivery),
          screenshot_(delivery_) {}

    HandlingOutcome Run() {
        TakeSnapshot();
        ChooseWorkingOptions();
        ApplyExceptionFilter();
        PrepareDelivery();
        if (handling_ == kFilterFull) {
            TraceCallStacks();
        }
        FillRecord();
        if (request_.kind != EntryKind::kThreadWrapper && handling_ == kFilterFull) {
            BuildReport();
            CheckForDuplicate();
            PublishVariables();
            if (!NotifyListeners()) {
                outcome_.answer = kAnswerPassOn;
                return outcome_;
            }
            CaptureScreen();
            NoteRepeatTime();
            AddCustomData();
            CountHandled();
            ShowDialogs();
            KeepScreenshot();
            CheckLogVersion();
            SaveLogAndCopy();
            DeliverAndDecideTerminate();
            ThreadRegistry().SetReported(params_.threadId, true);
        }
        ChooseAnswer();
        section_ = 18;
        return outcome_;
    }

  private:
    // The time, the registry's working copy and the memory map as they are at the failure.
    void TakeSnapshot() {
        section_ = 1;
        exceptionTime_ = std::time(nullptr);
        threads_ = ThreadRegistry().WorkingCopy();
        reporter_.memory->Refresh();
        // Owned in one piece with its copies: a delivery on a thread of its own outlives this
        // handling.
        handled_ = std::make_shared<HandledException>();
        handled_->exception = exception_;
    }

    // The options of the module the exception belongs to, as this handling's own copy.
    void ChooseWorkingOptions() {
        section_ = 101;
        const TRurudoModuleInfo* module = reporter_.modules->ModuleOf(request_.address);
        moduleFile_ = module ? module->fileName : TheRunningModule().fileName;
        handled_->options = std::make_unique<TRurudoModuleOptionsEx>(moduleFile_, false);
        options_ = handled_->options.get();
        options_->Assign(&ExceptionModuleOptions(module ? module->handle : 0, moduleFile_,
                                                 *reporter_.moduleOptions));
        options_->SetModuleFileName(TheRunningModule().fileName);
        texts_ = [options = options_](int index) { return options->GetText(index); };
    }

    void ApplyExceptionFilter() {
        section_ = 2;
        dialogKind_ = options_->DialogKind();
        if (const TRurudoExceptionFilter* filter = options_->MatchingFilter(
                exception_.ancestry, params_.handled, request_.kind == EntryKind::kThreadWrapper)) {
            section_ = 201;
            handling_ = filter->FilterHandling;
            filterAction_ = filter->FilterAction;
            if (filter->FilterDialog != 1) {
                dialogKind_ = filter->FilterDialog == 0 ? 0 : filter->FilterDialog - 1;
                filterChoseDialog_ = true;
            }
            customMessage_ = filter->FilterMessage;
        }
    }

    // Whether a report may go out at all; the user's decision follows with the dialog.
    void PrepareDelivery() {
        section_ = 3;
        mayDeliver_ =
            delivery_.deliver && (options_->MailMethod() != 0 || options_->WebMethod() != 0);
    }

    void TraceCallStacks() {
        section_ = 4;
        TRurudoStackList& stack = handled_->stack;
        TraceRequest trace;
        trace.exceptionAddress = request_.address;
        trace.threadId = params_.threadId;
        trace.stackPosition = params_.stackPosition;
        trace.stackTop = params_.stackTop;
        if (params_.preparedStack) {
            for (std::size_t i = 0; i < params_.preparedStack->size(); ++i) {
                stack.Append(std::make_unique<StackEntry>((*params_.preparedStack)[i]));
            }
        } else if (!params_.recordedStack.empty()) {
            TraceReturnAddresses(stack, trace, params_.recordedStack, *reporter_.memory,
                                 *reporter_.resolver);
        } else {
            TraceStack(stack, trace, *reporter_.memory, *reporter_.resolver);
        }
        reporter_.bugIdentifier =
            BugIdentifier(exception_.isException ? exception_.typeName : "Unknown exception type",
                          stack, params_.threadId);
        if ((options_->ThreadFlags() &
             (kThreadFlagTraceRuntimeThreads | kThreadFlagTraceOtherThreads)) != 0) {
            TraceOtherThreads(stack, threads_, params_.threadId, *reporter_.memory,
                              *reporter_.resolver);
        }
        section_ = 5;
    }

    // The record that every event gets.
    void FillRecord() {
        TRurudoExceptionRecord& record = handled_->record;
        record.raisedObject = &handled_->exception;
        record.raiseAddress = request_.address;
        record.threadId = params_.threadId;
        record.handled = params_.handled;
        record.callStack = &handled_->stack;
        record.modules = reporter_.modules.get();
        record.options = options_;
    }

    void BuildReport() {
        section_ = 6;
        console_ = ConsoleProgram();
        inputs_.exceptionTime = exceptionTime_;
        inputs_.items = options_->GeneralItems();
        inputs_.windowed = !console_;
        inputs_.reportFlags = options_->ReportFlags();
        inputs_.stack = StackTableEntries(handled_->stack, options_->ThreadFlags(),
                                          params_.threadId, ProcessThreadFacts, texts_);
        inputs_.registers = params_.context;
        inputs_.exceptionAddress = request_.address;
        if (services_.instructionWriter) {
            code_.emplace(*reporter_.resolver, services_.instructionWriter);
            inputs_.code = &*code_;
        }
        inputs_.texts = texts_;
        GeneralFacts& facts = inputs_.facts;
        if (reporter_.compilationTime != 0) {
            facts.compilationDate = ReportDate(UnixTimeFromDayCount(reporter_.compilationTime));
        }
        facts.address =
            request_.address != 0 ? HexAddress(request_.address, HexLetters::kUpper) : "";
        facts.versionNumber = StoredModuleVersion(TheRunningModule().fileName);
        facts.moduleName = FileNamePart(moduleFile_);
        facts.moduleVersion = StoredModuleVersion(moduleFile_);
        facts.type = exception_.isException ? exception_.typeName : "Unknown exception type";
        facts.message = ReportMessage(exception_, customMessage_);
        facts.id = reporter_.bugIdentifier;
        section_ = 7;
        report_ = MakeBugReportParts(inputs_, ReportPartFailed);
        handled_->record.reportText = BugReportText(report_.parts);
    }

    void CheckForDuplicate() {
        if ((options_->ReportFlags() & kReportCountDuplicates) == 0) {
            return;
        }
        section_ = 703;
        try {
            alreadyLogged_ = CountDuplicate(*options_, reporter_.bugIdentifier);
        } catch (const std::exception& error) {
            RecordWarning(eeLogError, "Log", error.what());
        }
    }

    void PublishVariables() {
        section_ = 705;
        LastWarning() = {};
        section_ = 706;
        SetReportVariables(exception_, moduleFile_, inputs_.facts, handled_->record.reportText);
    }

    // The notify event; false when a listener cleared the handle flag.
    bool NotifyListeners() {
        bool handle = true;
        RaiseEvent([&](TRudevuDidListener& listener) {
            auto& notify =
                params_.handled ? listener.OnHandledExceptionNotify : listener.OnExceptionNotify;
            if (notify) {
                notify(handled_->record, handle);
            }
        });
        section_ = 8;
        return handle;
    }

    // Taken before any dialog covers the program's windows.
    void CaptureScreen() {
        if (mayDeliver_ && (options_->SendFlags() & kSendScreenshot) != 0) {
            screenshot_.Capture((options_->SendFlags() & kSendForegroundOnly) != 0);
        }
    }

    void NoteRepeatTime() {
        if (options_->RepeatAction() == kTerminateNone) {
            return;
        }
        reporter_.repeatTimes.push_back(exceptionTime_);
        while (reporter_.repeatTimes.size() >
               static_cast<std::size_t>(std::max(options_->RepeatCount(), 1))) {
            reporter_.repeatTimes.pop_front();
        }
    }

    void AddCustomData() {
        std::vector<std::string> customLines;
        RaiseEvent([&](TRudevuDidListener& listener) {
            if (listener.OnCustomDataRequest) {
                listener.OnCustomDataRequest(handled_->record, customLines);
            }
        });
        if (customLines.empty() || !options_->GeneralItem(47)) {
            return;
        }
        for (const std::string& line : customLines) {
            inputs_.customData += line + "\r\n";
        }
        report_ = MakeBugReportParts(inputs_, ReportPartFailed);
        handled_->record.reportText = BugReportText(report_.parts);
    }

    void CountHandled() {
        section_ = 9;
        ++reporter_.handledCount;
        section_ = 10;
        reporter_.lastMessage = LastMessageText(inputs_.facts.message);
        reporter_.lastReport = handled_->record.reportText;
    }

    void ShowDialogs() {
        section_ = 11;
        if (!filterChoseDialog_) {
            dialogKind_ = options_->DialogKind();
        }
        DialogState& dialog = reporter_.dialog;
        dialog = DialogState{};
        dialog.CurrentDialogKind = dialogKind_;
        dialog.choices.SendReport = options_->MailMethod() != 0 || options_->WebMethod() != 0;
        dialog.choices.AttachScreenshot = (options_->SendFlags() & kSendScreenshot) != 0;
        if (dialogKind_ == kDialogNone) {
            if (IsWebProgram()) {
                // Without a dialog a web program still answers the request it failed.
                ProduceErrorPage(inputs_.facts.message, *options_);
            }
            return;
        }
        section_ = 12;
        TRurudoExceptionRecord& record = handled_->record;
        if (!ActionEvent(record, kActionBeforeDialog)) {
            return;
        }
        section_ = 13;
        const std::string& message = inputs_.facts.message;
        switch (ChooseOutputChannel(params_.channelHint, console_)) {
            case OutputChannel::kConsole:
                if (!WriteConsoleForm(message, record.reportText)) {
                    RecordWarning(eeShowError, "Console", "");
                }
                break;
            case OutputChannel::kWeb:
                ProduceErrorPage(texts_(kTextErrorMessage) + "\r\n\r\n" + record.reportText,
                                 *options_);
                break;
            case OutputChannel::kWindow: {
                DialogContentInputs content;
                content.options = options_;
                content.report = &report_;
                content.stack = &inputs_.stack;
                content.mainModule = FileNamePart(TheRunningModule().fileName);
                content.message = message;
                content.alreadyLogged = alreadyLogged_;
                content.exceptionsHandled = reporter_.handledCount;
                content.stateFile = DialogStateFile();
                presenter_ = PresentDialogs(services_.dialogPresenterFactory, record, *options_,
                                            MakeDialogContent(content), alreadyLogged_, dialog);
                break;
            }
        }
        AddUserInput(dialog, texts_, report_, record.reportText);
        reporter_.lastReport = record.reportText;
        section_ = 14;
        ActionEvent(record, kActionAfterDialog);
    }

    bool MustDeliverNow() const {
        return MustDeliver(delivery_, *options_, alreadyLogged_,
                           reporter_.dialog.choices.SendReport);
    }

    // The screenshot goes out with the report when the user left its box ticked.
    void KeepScreenshot() {
        if (MustDeliverNow() && reporter_.dialog.choices.AttachScreenshot) {
            screenshot_.Save(LogFilePath(*options_));
        }
        screenshot_.Release();
    }

    // With ReportFlags 0x04 a log written by another version of the reporter is removed.
    void CheckLogVersion() {
        section_ = 15;
        if ((options_->ReportFlags() & kReportDeleteLogOnNewVersion) == 0) {
            return;
        }
        try {
            const std::string path = LogFilePath(*options_);
            const TLogFile log(path, true);
            if (log.EntryCount() > 0 &&
                log.EntryVersion(log.EntryCount() - 1) != kReporterVersion &&
                std::remove(path.c_str()) == 0) {
                // The entry counted as a duplicate went with the old log: this report is saved
                // anew and counts as new for the delivery.
                alreadyLogged_ = false;
            }
        } catch (const std::exception& error) {
            RecordWarning(eeLogError, "Log", error.what());
        }
    }

    void SaveLogAndCopy() {
        mustDeliver_ = MustDeliverNow();
        if (options_->LogEnabled()) {
            SaveToLog(handled_->record, *options_, alreadyLogged_);
        }
        if (reporter_.dialog.choices.CopyToClipboard && presenter_ &&
            !presenter_->CopyToClipboard(handled_->record.reportText)) {
            RecordWarning(eeShowError, "Clipboard", "");
        }
        presenter_.reset();
    }

    // The user's terminate request, as the options carry it out.
    TerminateKind RequestedTerminate() const {
        if (!reporter_.dialog.TerminateRequested) {
            return kTerminateNone;
        }
        return options_->TerminateOperation() == kTerminateEnd ? kTerminateEnd : kTerminateRestart;
    }

    void DeliverAndDecideTerminate() {
        const TerminateKind requested = RequestedTerminate();
        section_ = 16;
        if (mustDeliver_) {
            Deliver(requested);
            return;
        }
        section_ = 17;
        outcome_.terminate = EndOfHandlingTerminate(reporter_, requested, *options_, filterAction_);
    }

    DeliveryJob MakeDeliveryJob() const {
        DeliveryJob job;
        job.handled = handled_;
        job.reportText = handled_->record.reportText;
        job.attachScreenshot = reporter_.dialog.choices.AttachScreenshot;
        job.webApplication = IsWebProgram();
        if (job.webApplication) {
            job.lastHtmlPage = LastHtmlPage();
        }
        job.logFileName = LogFilePath(*options_);
        job.exceptionTime = exceptionTime_;
        job.version = inputs_.facts.versionNumber;
        job.bugId = reporter_.bugIdentifier;
        job.message = inputs_.facts.message;
        job.caughtByProgram = params_.handled;
        // Known before the delivery but for the repeat limit, which is counted after it.
        job.endsProgram =
            request_.fatalSignal || request_.endsProgram ||
            RequestedOrFilterTerminate(RequestedTerminate(), filterAction_) != kTerminateNone;
        AddLogTexts(job, *options_);
        return job;
    }

    // The delivery ends the handling: on this thread the terminate operation is handed back to
    // the central entry, on the delivery's own thread it is carried out there.
    void Deliver(TerminateKind requested) {
        DeliveryJob job = MakeDeliveryJob();
        const std::thread::id handlingThread = std::this_thread::get_id();
        auto decided = std::make_shared<TerminateKind>(kTerminateNone);
        const TRurudoModuleOptionsEx* working = options_;
        const ReporterState* reporter = &reporter_;
        job.finish = [handlingThread, decided, requested, working, reporter,
                      filterAction = filterAction_] {
            const TerminateKind kind =
                EndOfHandlingTerminate(*reporter, requested, *working, filterAction);
            if (std::this_thread::get_id() == handlingThread) {
                *decided = kind;
                return;
            }
            MarkBackgroundDelivery(false);
            if (kind != kTerminateNone) {
                CarryOutTerminateOperation(
                    kind, reporter->startDirectory,
                    static_cast<long>(std::time(nullptr) - reporter->startTime), FinishBeforeExit);
            }
        };
        MarkBackgroundDelivery(true);
        bool deliveredOnItsOwnThread = false;
        try {
            deliveredOnItsOwnThread = delivery_.deliver(std::move(job), RunsOnExceptionThread());
        } catch (...) {
            MarkBackgroundDelivery(false);
            throw;
        }
        if (!deliveredOnItsOwnThread) {
            MarkBackgroundDelivery(false);
            outcome_.terminate = *decided;
        }
    }

    void ChooseAnswer() {
        if ((options_->BehaviourFlags() & kBehaviourPassOnAfterReport) != 0 ||
            handling_ == kFilterStandardHandler) {
            outcome_.answer = kAnswerPassOn;
        } else if (handling_ == kFilterSwallow) {
            outcome_.answer = kAnswerHandled;
        }
    }

    const CentralEntryRequest& request_;
    const TExceptNotifyParams& params_;
    const RaisedException& exception_;
    int& section_;
    ReporterState& reporter_;
    const ReporterServices& services_;
    const ReportDeliveryHooks& delivery_;
    HeldScreenshot screenshot_;
    HandlingOutcome outcome_;

    std::time_t exceptionTime_ = 0;
    std::vector<ThreadRecord> threads_;
    std::shared_ptr<HandledException> handled_;
    std::string moduleFile_;
    TRurudoModuleOptionsEx* options_ = nullptr;
    ReportTexts texts_;

    std::string customMessage_;
    std::uint8_t handling_ = kFilterFull;
    std::uint8_t dialogKind_ = 0;
    std::uint8_t filterAction_ = 0;
    bool filterChoseDialog_ = false;
    bool mayDeliver_ = false;

    bool console_ = false;
    ReportInputs inputs_;
    std::optional<ProcessCodeInspector> code_;
    BugReportParts report_;
    bool alreadyLogged_ = false;
    bool mustDeliver_ = false;
    std::unique_ptr<DialogPresenter> presenter_;
};

}  // namespace

HandlingOutcome RunHandlingSequence(ReporterState& reporter, const ReporterServices& services,
                                    const CentralEntryRequest& request, int& section) {
    return HandlingSequence(reporter, services, request, section).Run();
}

}  // namespace rudevudid::capture
