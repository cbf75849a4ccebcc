/*
 * Carries one report delivery from writing its files, through e-mail and web sending, to the final
 * message and the clean-up. SendReportNow builds a Delivery, whose constructor takes or makes the
 * report folder and whose destructor removes it, and then calls Run. Run writes the files, packs
 * the set and passes it to SendMail and then SendWeb. Each channel is bracketed by before and
 * after action events and repeated for as long as the error event asks for a retry. Both channels
 * share one presenter, progressShown_ and the process-wide last warning, which WithWarningShown
 * swaps so that a step's new warning can be shown and an older one survives a clean step.
 */
#include "reporter/outputs/send/send_flow.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>

#include "reporter/config/options/module_options.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/mail/mail_client.h"
#include "reporter/outputs/mail/mx_resolver.h"
#include "reporter/outputs/mail/send_mail_to_recipient.h"
#include "reporter/outputs/package/attachment_name.h"
#include "reporter/outputs/package/kept_archives.h"

namespace rudevudid::delivery {
namespace {

using capture::TRurudoModuleOptions;

// Mail methods.
constexpr uint8_t kMailClient = 1;
constexpr uint8_t kSmtpServer = 2;
// Both SMTP methods go through SendBySmtp; the direct one resolves each recipient's mail exchanger
// and drops the configured login.
constexpr uint8_t kSmtpDirect = 3;
// Web methods that send the custom web fields.
constexpr uint8_t kWebHttp = 1;
// Any other non-zero WebMethod still uploads through the web route, only without the custom
// fields.
constexpr uint8_t kWebHttps = 2;

// One delivery in progress: the send state of the report.
class Delivery {
  public:
    // paths_ reads folder_, which is declared before it; reordering these members would make
    // paths_ read an unset folder.
    Delivery(const SendRequest& request, SendPresenter& presenter)
        : request_(request),
          options_(*request.options),
          presenter_(presenter),
          folder_(request.folder ? request.folder : std::make_shared<ReportFolder>()),
          paths_(ReportFilePathsFor(request.logFileName, folder_->Path())) {
        source_ = request.source;
        // The set source always takes the request's options, even when request.source carried
        // none.
        source_.options = request.options;
    }
    // The report's files go with their folder whatever happened, also when a step threw.
    ~Delivery() { folder_->Remove(); }
    // A copy would call Remove on the same shared folder from both destructors.
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    SendOutcome Run();

  private:
    bool SendMail(const std::vector<std::string>& set);
    bool SendBySmtp(const std::vector<MailAttachment>& attachments, const std::string& body);
    bool SendWeb(const std::vector<std::string>& set);
    std::vector<std::string> PackedSet(bool forEmail);

    std::string Text(int index) const { return options_.GetText(index); }
    std::string AttachmentNameOf(const std::string& path) const {
        return AttachmentName(path, options_.SendFlags(), request_.exceptionTime);
    }
    bool Action(capture::ExceptionAction action, bool execute) const;
    bool Retry(capture::ExceptionAction failed) const;

    // SendFlags 0x0001 asks for the progress window, when the program can show one.
    bool ProgressWanted() const;
    void ShowProgress();
    void CloseProgress();
    void MessageText(const std::string& text);
    // Runs a step that may record a warning; a new warning of a channel is also shown in an
    // "Error." message while a progress window is in use.
    template <typename Step>
    bool WithWarningShown(Step step);

    const SendRequest& request_;
    const TRurudoModuleOptions& options_;
    SendPresenter& presenter_;
    std::shared_ptr<ReportFolder> folder_;
    ReportFilePaths paths_;
    ReportSetSource source_;
    bool progressShown_ = false;
    bool finalMessageSuppressed_ = false;
    // The packed set holds files beside the report copy and the screenshot.
    bool packsMoreThanReport_ = false;
    int messageIndex_ = 0;
    int messageCount_ = 0;
};

bool Delivery::Action(capture::ExceptionAction action, bool execute) const {
    // With no action handler, `execute` comes back unchanged: true before a channel, and the
    // channel's result after it.
    if (request_.events.action) {
        request_.events.action(action, execute);
    }
    return execute;
}

bool Delivery::Retry(capture::ExceptionAction failed) const {
    // With no error handler no retry happens, so each channel's do-while loop runs once.
    bool retry = false;
    if (request_.events.error) {
        request_.events.error(failed, retry);
    }
    return retry;
}

bool Delivery::ProgressWanted() const {
    // ShowProgress and CloseProgress test this same condition, so every opening of the presenter
    // is matched by a closing.
    return request_.showProgress && (options_.SendFlags() & capture::kSendShowProgress) != 0;
}

void Delivery::ShowProgress() {
    if (!ProgressWanted()) {
        return;
    }
    // The window comes to the front unless SendFlags ask for sending in a thread.
    presenter_.ShowProgress((options_.SendFlags() & capture::kSendInThread) == 0);
    // This stays true after closing, so later warnings and the bug-closed message still go to the
    // presenter.
    progressShown_ = true;
}

void Delivery::CloseProgress() {
    if (ProgressWanted()) {
        presenter_.CloseProgress();
    }
}

void Delivery::MessageText(const std::string& text) {
    // For example, the second of three recipients at a step "Connecting" gives the message text,
    // then " 2/3: Connecting".
    presenter_.ProgressText(Text(kTextMessage) + " " + std::to_string(messageIndex_) + "/" +
                            std::to_string(messageCount_) + ": " + text);
}

template <typename Step>
bool Delivery::WithWarningShown(Step step) {
    const capture::ReporterWarning before = capture::LastWarning();
    // The warning is cleared so that only this step's warning is seen; if the step records none,
    // the earlier warning is put back.
    capture::LastWarning() = {};
    const bool ok = step();
    if (capture::LastWarning().code == capture::eeNone) {
        capture::LastWarning() = before;
    } else if (progressShown_ && capture::LastWarning().code != capture::eeEmailMAPIError &&
               capture::LastWarning().code != capture::eeEmailShellError) {
        presenter_.ShowMessage(Text(kTextError), capture::LastWarning().message,
                               SendMessageIcon::kStop);
    }
    return ok;
}

std::vector<std::string> Delivery::PackedSet(bool forEmail) {
    std::vector<std::string> set = BuildReportSet(source_, paths_, forEmail);
    // The callback runs after the attached-files event may have changed the list, and notes
    // whether any existing regular file besides the report copy and the screenshot remains; the
    // web request passes this on as archiveHoldsMore.
    PackReportSet(set, paths_, options_.ArchivePassword(), [this](std::vector<std::string>& files) {
        if (request_.events.attachedFiles) {
            request_.events.attachedFiles(files);
        }
        packsMoreThanReport_ = std::any_of(files.begin(), files.end(), [this](const auto& file) {
            // With the error_code overload, a missing or unreadable path counts as not a file
            // instead of throwing.
            std::error_code error;
            return file != paths_.reportCopy && file != paths_.screenshot &&
                   std::filesystem::is_regular_file(file, error);
        });
    });
    return set;
}

bool Delivery::SendBySmtp(const std::vector<MailAttachment>& attachments, const std::string& body) {
    const bool direct = options_.MailMethod() == kSmtpDirect;
    // One message is sent per recipient; ok turns true when any of them succeeds. For example,
    // with three recipients where only the second accepts, the mail counts as delivered.
    const std::vector<std::string> recipients = SplitRecipients(options_.MailRecipients());
    ShowProgress();
    messageCount_ = static_cast<int>(recipients.size());
    bool ok = false;
    try {
        for (std::size_t i = 0; i < recipients.size(); ++i) {
            messageIndex_ = static_cast<int>(i) + 1;
            // The bar is reset for each recipient; the console presenter writes no line for 0.
            presenter_.ProgressBar(0);
            SmtpMail mail;
            mail.directToExchanger = direct;
            mail.senderAddress = options_.SenderAddress();
            mail.host = options_.SmtpHost();
            mail.port = options_.SmtpPort();
            mail.user = options_.SmtpUserId();
            mail.password = options_.SmtpPassword();
            if (direct) {
                MessageText(Text(kTextResolvingDns));
                mail.host = ResolveMX(recipients[i], kMxLookupTimeoutMs);
                mail.user.clear();
                mail.password.clear();
            }
            mail.recipient = recipients[i];
            mail.subject = options_.MailSubject();
            mail.body = body;
            mail.attachments = attachments;
            mail.replyTimeoutMs = request_.smtpReplyTimeoutMs;
            const SmtpProgress progress{
                [&](int textIndex) { MessageText(Text(textIndex)); },
                [&](std::size_t sent, std::size_t total) {
                    // A zero total reports 100 rather than dividing by zero; 512 of 2048 bytes
                    // gives 25.
                    presenter_.ProgressBar(total == 0 ? 100 : static_cast<int>(sent * 100 / total));
                }};
            if (WithWarningShown([&] { return SendMailToRecipient(mail, progress); })) {
                ok = true;
            }
        }
    } catch (const std::exception& error) {
        // A failed look-up ends the whole recipient list.
        WithWarningShown([&] {
            // The warning is recorded inside WithWarningShown so that it reaches the user as an
            // "Error." message while progress is shown.
            capture::RecordWarning(capture::eeEmailSMTPError, "SMTP", error.what());
            return false;
        });
        // A success with an earlier recipient no longer counts once the list breaks off.
        ok = false;
    }
    // This is reached after the catch as well, so the window never stays open.
    CloseProgress();
    return ok;
}

bool Delivery::SendMail(const std::vector<std::string>& set) {
    // A handler that clears `execute` cancels the e-mail channel, and no after-mail action is
    // raised then.
    if (!Action(capture::kActionBeforeMail, true)) {
        return false;
    }
    std::vector<MailAttachment> attachments;
    for (const std::string& path : set) {
        // The attachment names are made once, outside the retry loop.
        attachments.push_back({path, AttachmentNameOf(path)});
    }
    bool ok;
    do {
        // Read anew for each attempt: an error handler may have changed the options.
        ok = false;
        const std::string body = MailMessageBody(options_, source_.reportText);
        const uint8_t method = options_.MailMethod();
        if (method == kSmtpServer || method == kSmtpDirect) {
            ok = SendBySmtp(attachments, body);
        } else if (method == kMailClient) {
            ok = SendByMailClient(options_.MailRecipients(), options_.MailSubject(), body,
                                  attachments);
        }
        // A failed mail client, or a method that is neither client nor SMTP, falls back to mailto,
        // with the report text after the body and no attachments; SMTP failures get no fallback.
        if (!ok && method != kSmtpServer && method != kSmtpDirect) {
            ok = SendByMailto(options_.MailRecipients(), options_.MailSubject(),
                              body + "\r\n\r\n\r\n" + source_.reportText);
        }
    } while (!ok && Retry(capture::kActionAfterMail));
    // The after-mail handler can still turn the result into a failure.
    return Action(capture::kActionAfterMail, ok);
}

bool Delivery::SendWeb(const std::vector<std::string>& set) {
    if (!Action(capture::kActionBeforeWeb, true)) {
        return false;
    }
    bool ok;
    long waitSeconds = 0;
    do {
        // A service that limits its intake named the time of the next attempt.
        std::this_thread::sleep_for(std::chrono::seconds(std::exchange(waitSeconds, 0)));
        // The progress is opened anew for each attempt, because each attempt closes it.
        ShowProgress();
        WebDeliveryRequest web;
        web.options = request_.options;
        for (const std::string& path : set) {
            web.files.push_back({path, AttachmentNameOf(path)});
        }
        const uint8_t method = options_.WebMethod();
        // The custom fields are asked for only for the HTTP and HTTPS methods.
        if ((method == kWebHttp || method == kWebHttps) && request_.events.customWebFields) {
            request_.events.customWebFields(web.customFields);
        }
        web.version = request_.version;
        web.bugId = request_.bugId;
        web.message = request_.message;
        web.exceptionClass = request_.exceptionClass;
        web.reportText = source_.reportText;
        web.handled = request_.handled;
        web.fatal = request_.fatal;
        web.reportFile = {paths_.reportCopy, AttachmentNameOf(paths_.reportCopy)};
        if (source_.attachScreenshot && (options_.SendFlags() & capture::kSendScreenshot) != 0) {
            web.screenshot = {paths_.screenshot, AttachmentNameOf(paths_.screenshot)};
        }
        web.archiveHoldsMore = packsMoreThanReport_;
        const WebDeliveryResult result =
            request_.webRoute
                ? request_.webRoute(web,
                                    [&](const WebProgressUpdate& update) {
                                        if (update.textIndex >= 0) {
                                            presenter_.ProgressText(Text(update.textIndex));
                                        }
                                        if (update.barPercent >= 0) {
                                            presenter_.ProgressBar(update.barPercent);
                                        }
                                    })
                : WebDeliveryResult{};
        CloseProgress();
        // BugClosed counts as delivered; only Failed is a failure.
        ok = result.outcome != WebDeliveryOutcome::Failed;
        waitSeconds = result.retryAfterSeconds;
        if (result.outcome == WebDeliveryOutcome::BugClosed && progressShown_) {
            presenter_.ShowMessage(Text(kTextInformation), Text(kTextBugClosed),
                                   SendMessageIcon::kInformation);
            // The bug-closed message stands in for the final outcome message in Run.
            finalMessageSuppressed_ = true;
        }
        // A failure without a warning code records nothing.
        if (!ok && result.warningCode != capture::eeNone) {
            WithWarningShown([&] {
                capture::RecordWarning(result.warningCode, "Web", result.message);
                return false;
            });
        }
    } while (!ok && Retry(capture::kActionAfterWeb));
    Action(capture::kActionAfterWeb, ok);
    return ok;
}

SendOutcome Delivery::Run() {
    SendOutcome outcome;
    WriteReportFiles(source_, paths_);
    bool ok = true;
    std::vector<std::string> set;
    if (options_.MailMethod() != 0) {
        set = PackedSet(true);
        ok = SendMail(set);
    }
    if (options_.WebMethod() != 0) {
        // The e-mail set lacks the report copy when the report went in the message body.
        if (options_.MailMethod() == 0 || options_.ReportInMessageBody()) {
            set = PackedSet(false);
        }
        // SendWeb comes first so that it runs even when the e-mail failed; ok stays true only if
        // every configured channel succeeded.
        ok = SendWeb(set) && ok;
    }
    if (!ok && (options_.BehaviourFlags() & kBehaviourCopyOnFailure) != 0) {
        // The clipboard's answer is not checked; the console presenter always answers false.
        presenter_.CopyToClipboard(source_.reportText);
    }
    if ((options_.SendFlags() & capture::kSendShowResult) != 0 && !finalMessageSuppressed_) {
        presenter_.ShowMessage(Text(kTextInformation), Text(ok ? kTextSent : kTextNotSent),
                               ok ? SendMessageIcon::kInformation : SendMessageIcon::kStop);
    }
    if (!ok && (options_.BehaviourFlags() & kBehaviourKeepFailedArchive) != 0) {
        // The archive is kept under its attachment name, beside the log file.
        outcome.keptArchive = KeepFailedArchive(paths_.archive, AttachmentNameOf(paths_.archive),
                                                request_.logFileName);
    }
    outcome.delivered = ok;
    return outcome;
}

}  // namespace

bool MustDeliver(const capture::TRurudoModuleOptions& options, bool alreadyInLog, bool sendReport) {
    // For example, a set web method, a report not yet in the log and DialogKind 0 lead to a
    // delivery even when sendReport is false.
    return (options.MailMethod() != 0 || options.WebMethod() != 0) && !alreadyInLog &&
           (sendReport || options.DialogKind() == 0);
}

std::string MailMessageBody(const capture::TRurudoModuleOptions& options,
                            const std::string& reportText) {
    std::string body = capture::ExpandEnvironmentStrings(options.MailBody());
    if (options.ReportInMessageBody()) {
        // Three CR LF pairs separate the configured body from the report.
        body += "\r\n\r\n\r\n" + reportText;
    }
    return body;
}

SendOutcome SendReportNow(const SendRequest& request, SendPresenter& presenter) {
    try {
        // The temporary Delivery is destroyed, and its folder removed, before the catch runs, also
        // when Run throws.
        return Delivery(request, presenter).Run();
    } catch (const std::exception& error) {
        // Nothing of the delivery may escape into the program.
        capture::RecordWarning(capture::eeEmailSMTPError, "Send", error.what());
        // The default outcome: not delivered and no kept archive.
        return {};
    }
}

}  // namespace rudevudid::delivery
