#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/text_names.h"
#include "reporter/handling/pipeline/listeners.h"
#include "reporter/outputs/package/report_folder.h"
#include "reporter/outputs/package/report_set.h"
#include "reporter/outputs/send/send_presenter.h"
#include "reporter/outputs/web/web_delivery.h"

namespace rudevudid::capture {
class TRurudoModuleOptions;
}

namespace rudevudid::delivery {

// BehaviourFlags bits that decide what happens after a failed delivery.
using capture::kBehaviourCopyOnFailure;
using capture::kBehaviourKeepFailedArchive;

// Texts of the send flow.
using capture::kTextBugClosed;
using capture::kTextError;
using capture::kTextInformation;
using capture::kTextMessage;
using capture::kTextNotSent;
using capture::kTextResolvingDns;
using capture::kTextSend;
using capture::kTextSent;

// How long the mail exchanger look-up of direct delivery may take in all.
inline constexpr uint32_t kMxLookupTimeoutMs = 30000;

// Whether a report is to be delivered: a delivery method is set, the report is not a duplicate
// already in the log, and the user asked to send it (`sendReport`) or no dialog asked them
// (DialogKind 0).
bool MustDeliver(const capture::TRurudoModuleOptions& options, bool alreadyInLog, bool sendReport);

// The events a delivery raises; each may be left empty (then nothing objects and nobody asks
// for a retry). They are called on the sending thread.
struct SendEvents {
    // Before and after a channel: kActionBeforeMail, kActionAfterMail, kActionBeforeWeb,
    // kActionAfterWeb. Clearing `execute` before a channel cancels it; after it, `execute`
    // holds the channel's result and clearing it makes the channel count as failed.
    std::function<void(capture::ExceptionAction, bool& execute)> action;
    // A channel failed (kActionAfterMail for e-mail, kActionAfterWeb for the web); setting
    // `retry` runs it again, without limit.
    std::function<void(capture::ExceptionAction, bool& retry)> error;
    // The attached-files event of the report set.
    AttachedFilesEvent attachedFiles;
    // Before an HTTP or HTTPS upload: handlers add "name=value" fields.
    std::function<void(std::vector<std::string>& fields)> customWebFields;
};

// The web route: one attempt of DeliverByWeb (the default) or a stand-in.
using WebRoute =
    std::function<WebDeliveryResult(const WebDeliveryRequest&, const WebProgressCallback&)>;

// Everything one delivery needs. The options and the presenter are borrowed for the call.
struct SendRequest {
    // MailMethod, WebMethod, SendFlags, BehaviourFlags, the mail and SMTP options, the texts.
    const capture::TRurudoModuleOptions* options = nullptr;
    // What the report set is made of (its `options` may stay null: `options` above is used).
    ReportSetSource source;
    // The log file's path, environment references expanded: its name names the report copy
    // and the XML copy, its folder keeps the archives of failed deliveries.
    std::string logFileName;
    // The handling's private folder for the report's files (the screenshot may lie in it
    // already). The delivery removes it when it ends, whatever its result; without one it makes
    // its own.
    std::shared_ptr<ReportFolder> folder;
    // When the exception happened: the attachment names carry it (SendFlags 0x0100).
    std::time_t exceptionTime = 0;
    // For the bug trackers: the program's version, the bug identifier, the exception's message
    // and class.
    std::string version;
    std::string bugId;
    std::string message;
    std::string exceptionClass;
    // For a Sentry-compatible service: whether the program's own code had caught the exception
    // and whether the failure ends the program; unknown, the service is told what the report
    // suggests.
    std::optional<bool> handled;
    std::optional<bool> fatal;
    // Whether the program can show the progress of a delivery at all; SendFlags 0x0001 then
    // decides. A program without a display shows it as text lines (ConsoleSendPresenter).
    bool showProgress = true;
    // Time-out of each SMTP reply.
    uint32_t smtpReplyTimeoutMs = 30000;
    SendEvents events;
    WebRoute webRoute = DeliverByWeb;
};

// What a delivery did.
struct SendOutcome {
    bool delivered = false;
    std::string keptArchive;  // the archive kept in the log's folder after a failure, or empty
};

// The whole delivery of one report: writes the report's files, packs and sends the set by
// e-mail (MailMethod) and over the web (WebMethod), copies the report to the clipboard and
// keeps the archive after a failure when BehaviourFlags ask for it, tells the user the outcome
// with SendFlags 0x0002, and removes the report's folder with everything in it. Failures are
// recorded as the last warning; never throws.
SendOutcome SendReportNow(const SendRequest& request, SendPresenter& presenter);

// The message body of the report mail: MailBody with environment variables expanded, followed,
// with ReportInMessageBody, by CR LF CR LF CR LF and the report text.
std::string MailMessageBody(const capture::TRurudoModuleOptions& options,
                            const std::string& reportText);

}  // namespace rudevudid::delivery
