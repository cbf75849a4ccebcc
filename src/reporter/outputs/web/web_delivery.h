#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/handling/pipeline/internal_error.h"

namespace rudevudid::delivery {

// One file of the report set as the web route sends it.
struct WebReportFile {
    std::string path;            // the file to read; a file that does not exist is skipped
    std::string attachmentName;  // its name in the upload form and on the FTP server
};

// What the web route is given for one delivery attempt.
struct WebDeliveryRequest {
    // WebMethod (1 HTTP, 2 HTTPS, 3 FTP, 4 Bugzilla, 5 FogBugz, 6 Mantis, 7 a Sentry-compatible
    // service, whose DSN is WebUrl), WebUrl, WebPort,
    // WebUserId, WebPassword, the Proxy* and Tracker* options and the texts #113 to #122 and
    // #146 to #152 are read from here. Must outlive the call.
    const capture::TRurudoModuleOptions* options = nullptr;
    // The report set packed for the web, in its order: the archive first when the set is packed,
    // and the report file always among them. Uploads send every file that exists; a tracker
    // attaches the first one.
    std::vector<WebReportFile> files;
    // Entries name=value that the custom web fields event gathered; sent by HTTP and HTTPS only.
    std::vector<std::string> customFields;
    // For the trackers: the program's file version, the 4-hex-digit bug identifier, the
    // exception message and the exception's class name.
    std::string version;
    std::string bugId;
    std::string message;
    std::string exceptionClass;
    // For a Sentry-compatible service, which receives the report as an event with attachments:
    // the report's text (the event is made of it), the report copy and the screenshot as files
    // of their own (left out when they do not exist), and whether the archive (the first of
    // `files`) holds more than those two and goes along.
    std::string reportText;
    WebReportFile reportFile;
    WebReportFile screenshot;
    bool archiveHoldsMore = false;
    // Whether the program's own code had caught the exception and whether the failure ends the
    // program; unknown, the event says what the report suggests.
    std::optional<bool> handled;
    std::optional<bool> fatal;
};

// A change of the send progress window: the CustomTexts index of the text to show and the bar
// position 0..100; -1 leaves that item as it is. Called on the sending thread, often (once per
// block written), so it must be cheap.
struct WebProgressUpdate {
    int textIndex = -1;
    int barPercent = -1;
};
using WebProgressCallback = std::function<void(const WebProgressUpdate&)>;

enum class WebDeliveryOutcome {
    Delivered,  // uploaded, filed, or counted on the tracker (also: nothing to send)
    BugClosed,  // the tracker holds the bug as closed: delivered; the send flow shows #146
                // when its progress window was in use, and skips its final "sent" message
    Failed,     // not delivered: record `warningCode` with `message`, raise the web error
                // event, and call DeliverByWeb again when a handler asks for a retry
};

struct WebDeliveryResult {
    WebDeliveryOutcome outcome = WebDeliveryOutcome::Failed;
    // The upload's result code (0, -1, an HTTP status or an internet error code), or the
    // tracker's result code 0 to 7 (12005 or 12165 when the address of the tracker or of its
    // proxy cannot be read).
    int code = 0;
    // For a failure: eeWebHTTPError, eeWebHTTPSError, eeWebFTPError or eeWebTrakerError, and
    // the warning's text: "HTTP error code: 404 (Not Found)" and the like for uploads, the
    // tracker's own text (#147 to #152) for trackers. eeNone and empty otherwise.
    capture::TRudevuDidErrorCode warningCode = capture::eeNone;
    std::string message;
    // A service that limits its intake (answer 429) asks for this many seconds before the next
    // attempt; already bounded by the time one exchange may take. 0: try again at once.
    long retryAfterSeconds = 0;
};

// One delivery attempt of the web route, chosen by WebMethod: the plain upload over HTTP or
// HTTPS, the FTP upload, the dialogue with a bug tracker, or the envelope post to a
// Sentry-compatible service. Blocks the calling thread (the
// sending thread) until done; every network wait is bounded, so a server that never answers
// ends as a failure with "The request has timed out.". Never throws: every failure, also a
// tracker connection that cannot be made and an address that cannot be split, comes back as
// Failed with its texts. No password of the options (web, proxy, tracker) is ever in `message`:
// it shows a mask. The retry loop, the action and error events and the recording of the
// warning are the send flow's. WebMethod 0 or unknown: Failed with eeNone and no text (the
// options reader already takes the values of later versions, 8 and above, for 0).
WebDeliveryResult DeliverByWeb(const WebDeliveryRequest& request,
                               const WebProgressCallback& progress = {});

}  // namespace rudevudid::delivery
