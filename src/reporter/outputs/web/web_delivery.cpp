#include "reporter/outputs/web/web_delivery.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "reporter/config/options/text_names.h"
#include "reporter/outputs/sentry/sentry_dsn.h"
#include "reporter/outputs/sentry/sentry_event.h"

#include "reporter/outputs/web/form_encoding.h"
#include "reporter/outputs/web/http_connection.h"
#include "reporter/outputs/web/secret_mask.h"
#include "reporter/outputs/web/sentry_upload.h"
#include "reporter/outputs/web/tracker_dialogues.h"
#include "reporter/outputs/web/url_parts.h"
#include "reporter/outputs/web/web_upload.h"

namespace rudevudid::delivery {

namespace {

using capture::TRurudoModuleOptions;

enum WebMethodValue : int { kHttp = 1, kHttps = 2, kFtp = 3, kSentry = 7 };

// Texts of the tracker results 2 to 7.
constexpr int kTrackerTexts[] = {capture::kTextUnknownError,     capture::kTextInvalidLogin,
                                 capture::kTextInvalidSelection, capture::kTextInvalidSearch,
                                 capture::kTextInvalidInsert,    capture::kTextInvalidModify};

int Percent(std::size_t done, std::size_t total) {
    return total == 0 ? 100
                      : static_cast<int>(std::lround(100.0 * static_cast<double>(done) /
                                                     static_cast<double>(total)));
}

// The tracker connection that drives the send progress window.
class THTTPConnection : public THTTPConnectionBase {
  public:
    THTTPConnection(const std::string& address, const std::string& proxyAddress,
                    const WebProgressCallback& progress)
        : THTTPConnectionBase(address, proxyAddress), progress(progress) {}

    void Notify(int state, int value) override {
        static constexpr int kTexts[] = {capture::kTextConnecting,    capture::kTextConnected,
                                         capture::kTextLogin,         capture::kTextSelectProject,
                                         capture::kTextSearching,     capture::kTextModifying,
                                         capture::kTextSending,       capture::kTextMessageSent,
                                         capture::kTextDisconnecting, capture::kTextDisconnected};
        static constexpr int kBars[] = {5, 10, 15, 20, 25};
        if (!progress || state < 0 || state > csDisconnected) {
            return;
        }
        WebProgressUpdate update{kTexts[state], -1};
        if (state <= csSearching) {
            update.barPercent = kBars[state];
        } else if (state == csModifying || state == csTransferring) {
            update.barPercent = std::min(100, 25 + static_cast<int>(std::lround(value * 0.75)));
        }
        progress(update);
    }

  private:
    const WebProgressCallback& progress;
};

std::string MethodName(int method) {
    return method == kHttp ? "HTTP" : method == kHttps ? "HTTPS" : "FTP";
}

capture::TRudevuDidErrorCode WarningCodeOf(int method) {
    switch (method) {
        case kHttp:
            return capture::eeWebHTTPError;
        case kHttps:
            return capture::eeWebHTTPSError;
        case kFtp:
            return capture::eeWebFTPError;
        default:
            return capture::eeWebTrakerError;
    }
}

WebDeliveryResult UploadFailure(const std::string& name, capture::TRudevuDidErrorCode warningCode,
                                int code, const std::string& errorText) {
    WebDeliveryResult result;
    result.code = code;
    result.warningCode = warningCode;
    result.message = name + " error code: " + std::to_string(code);
    if (code == -1) {
        result.message += " - Cannot find the \"wininet.dll\" library.";
    } else if (!errorText.empty()) {
        result.message += " (" + errorText + ")";
    }
    return result;
}

WebDeliveryResult UploadFailure(int method, int code, const std::string& errorText) {
    return UploadFailure(MethodName(method), WarningCodeOf(method), code, errorText);
}

// The proxy of the options: none when ProxyHost is empty; nullopt when it names one whose
// address cannot be read. A port written in ProxyHost wins over ProxyPort (whose default, 8080,
// would otherwise always win); ProxyUserId and ProxyPassword, when set, over credentials written
// in it.
std::optional<InternetProxy> ProxyOf(const TRurudoModuleOptions& options) {
    if (Trim(options.ProxyHost()).empty()) {
        return InternetProxy{};
    }
    const auto parts = SplitUrl(options.ProxyHost());
    if (!parts) {
        return std::nullopt;
    }
    InternetProxy proxy{parts->host, parts->port, parts->user, parts->password};
    if (proxy.port == 0) {
        proxy.port = options.ProxyPort() != 0 ? options.ProxyPort() : std::uint16_t{8080};
    }
    if (!options.ProxyUserId().empty() || !options.ProxyPassword().empty()) {
        proxy.user = options.ProxyUserId();
        proxy.password = options.ProxyPassword();
    }
    return proxy;
}

// The server of WebUrl: a non-zero WebPort wins over a port written in the address, WebUserId
// and WebPassword (when either is set) over a log-in written in it. nullopt when the address
// cannot be read or WebPort is no port.
std::optional<UrlParts> WebServerOf(const TRurudoModuleOptions& options) {
    auto parts = SplitUrl(options.WebUrl());
    if (!parts || options.WebPort() < 0 || options.WebPort() > 65535) {
        return std::nullopt;
    }
    if (options.WebPort() != 0) {
        parts->port = static_cast<std::uint16_t>(options.WebPort());
    }
    if (!options.WebUserId().empty() || !options.WebPassword().empty()) {
        parts->user = options.WebUserId();
        parts->password = options.WebPassword();
    }
    return parts;
}

// The uploads' progress steps as the send progress window shows them.
UploadProgress UploadProgressOf(const WebProgressCallback& progress) {
    return [&progress](int step, std::size_t total, std::size_t done) {
        if (!progress) {
            return;
        }
        if (step == 0) {
            progress({capture::kTextConnecting, 0});
        } else if (step == 1) {
            progress({capture::kTextConnected, -1});
        } else {
            progress({capture::kTextSending, Percent(done, total)});
        }
    };
}

WebDeliveryResult Upload(const WebDeliveryRequest& request, const WebProgressCallback& progress) {
    const TRurudoModuleOptions& options = *request.options;
    const int method = options.WebMethod();
    const auto server = WebServerOf(options);
    if (!server) {
        return UploadFailure(method, kErrorInvalidUrl,
                             std::string(InternetErrorText(kErrorInvalidUrl)));
    }
    const auto proxy = ProxyOf(options);
    if (!proxy) {
        return UploadFailure(method, kErrorProxyUnreachable,
                             std::string(InternetErrorText(kErrorProxyUnreachable)));
    }
    UploadFiles files;
    for (const auto& file : request.files) {
        files.fileNames.push_back(file.attachmentName);
        files.filePaths.push_back(file.path);
    }
    const UploadProgress uploadProgress = UploadProgressOf(progress);
    UploadResult result;
    if (method == kFtp) {
        result = UploadFtp(server->host, server->port, server->path, server->user, server->password,
                           files, *proxy, uploadProgress);
    } else {
        if (request.files.empty()) {
            return {WebDeliveryOutcome::Delivered, 0, capture::eeNone, {}};
        }
        result =
            UploadHttp(server->host, server->port, server->path, server->user, server->password,
                       method == kHttps, request.customFields, files, *proxy, uploadProgress);
    }
    if (result.code == 0) {
        return {WebDeliveryOutcome::Delivered, 0, capture::eeNone, {}};
    }
    return UploadFailure(method, result.code, result.errorText);
}

// The report as an event of a Sentry-compatible service, posted to the envelope endpoint of the
// DSN in WebUrl, which names the whole address: WebPort, WebUserId and WebPassword do not apply.
// Warnings are those of the plain upload of the DSN's scheme.
WebDeliveryResult Sentry(const WebDeliveryRequest& request, const WebProgressCallback& progress) {
    const TRurudoModuleOptions& options = *request.options;
    const std::string_view address = Trim(options.WebUrl());
    const auto dsn = ParseSentryDsn(address);
    const bool secure = dsn ? dsn->Secure() : address.substr(0, 7) != "http://";
    const auto fail = [secure](int code, const std::string& text) {
        return UploadFailure("Sentry", secure ? capture::eeWebHTTPSError : capture::eeWebHTTPError,
                             code, text);
    };
    if (!dsn) {
        return fail(kErrorInvalidUrl, std::string(InternetErrorText(kErrorInvalidUrl)));
    }
    const auto proxy = ProxyOf(options);
    if (!proxy) {
        return fail(kErrorProxyUnreachable, std::string(InternetErrorText(kErrorProxyUnreachable)));
    }
    SentryUpload upload;
    upload.dsn = *dsn;
    upload.dsnText = std::string(address);
    SentryEventFacts facts;
    facts.handled = request.handled;
    facts.fatal = request.fatal;
    upload.event = MakeSentryEvent(request.reportText, facts);
    upload.attachments.push_back(
        {request.reportFile.attachmentName, "text/plain", request.reportFile.path});
    if (request.archiveHoldsMore && !request.files.empty()) {
        upload.attachments.push_back(
            {request.files.front().attachmentName, "application/zip", request.files.front().path});
    }
    upload.attachments.push_back(
        {request.screenshot.attachmentName, "image/png", request.screenshot.path});
    upload.proxy = *proxy;

    const SentryUploadResult result = UploadToSentry(upload, UploadProgressOf(progress));
    if (result.code == 0) {
        return {WebDeliveryOutcome::Delivered, 0, capture::eeNone, {}};
    }
    if (result.retryAfterSeconds <= 0) {
        return fail(result.code, result.errorText);
    }
    // Never longer than one whole exchange may last: a service that asks for hours must not hold
    // the program that failed (and, with background sending, the reporter) that long.
    const long wait =
        std::min(result.retryAfterSeconds, CurrentInternetSettings().timeouts.exchangeSeconds);
    WebDeliveryResult limited =
        fail(result.code, result.errorText + " - retry after " + std::to_string(wait) + " s");
    limited.retryAfterSeconds = wait;
    return limited;
}

// A tracker dialogue that cannot start: its address or its proxy's cannot be read.
WebDeliveryResult Refused(int method, int code) {
    WebDeliveryResult refused;
    refused.code = code;
    refused.warningCode = WarningCodeOf(method);
    refused.message = std::string(InternetErrorText(code));
    return refused;
}

WebDeliveryResult Track(const WebDeliveryRequest& request, const WebProgressCallback& progress) {
    const TRurudoModuleOptions& options = *request.options;
    TrackerReport report;
    const auto server = WebServerOf(options);
    if (!server) {
        return Refused(options.WebMethod(), kErrorInvalidUrl);
    }
    // Composed as the connection splits it back: the log-in after the scheme, the port at the end.
    report.trackerAddress = ComposeUrl(
        (server->scheme.empty() ? "" : server->scheme + "://") + server->host + "/" + server->path,
        server->user, server->password, server->port);
    const auto proxy = ProxyOf(options);
    if (!proxy) {
        return Refused(options.WebMethod(), kErrorProxyUnreachable);
    }
    if (!proxy->host.empty()) {
        report.proxyAddress = ComposeUrl(proxy->host, proxy->user, proxy->password, proxy->port);
    }
    report.user = options.TrackerUserId();
    report.password = options.TrackerPassword();
    report.project = options.TrackerProject();
    report.category = options.TrackerCategory();
    report.assignTo = options.TrackerAssignTo();
    if (!options.TrackerExtraId().empty()) {
        report.extraField = "ID=" + options.TrackerExtraId();
    }
    if (!request.files.empty()) {
        report.archivePath = request.files.front().path;
    }
    report.version = request.version;
    report.bugId = request.bugId;
    report.message = request.message;
    report.exceptionClass = request.exceptionClass;

    WebDeliveryResult result;
    try {
        result.code = SendToTracker(
            [&progress](const std::string& address, const std::string& proxyAddress) {
                return std::make_unique<THTTPConnection>(address, proxyAddress, progress);
            },
            options.WebMethod(), report);
    } catch (const std::exception& error) {
        result.code = trUnknownError;
        result.warningCode = WarningCodeOf(options.WebMethod());
        result.message = error.what();
        return result;
    }
    if (result.code == trFiledOrCounted) {
        result.outcome = WebDeliveryOutcome::Delivered;
    } else if (result.code == trBugClosed) {
        result.outcome = WebDeliveryOutcome::BugClosed;
    } else {
        result.warningCode = WarningCodeOf(options.WebMethod());
        const int index = result.code >= trUnknownError && result.code <= trModifyFailed
                              ? kTrackerTexts[result.code - trUnknownError]
                              : kTrackerTexts[0];
        result.message = options.GetText(index);
    }
    return result;
}

// Every password the delivery knows of, for taking them out of its texts.
SecretMask SecretsOf(const TRurudoModuleOptions& options) {
    SecretMask mask;
    mask.Add(options.WebUserId(), options.WebPassword());
    mask.Add(options.ProxyUserId(), options.ProxyPassword());
    mask.Add(options.TrackerUserId(), options.TrackerPassword());
    for (const std::string& address : {options.WebUrl(), options.ProxyHost()}) {
        if (const auto parts = SplitUrl(address)) {
            mask.Add(parts->user, parts->password);
        }
    }
    return mask;
}

WebDeliveryResult Deliver(const WebDeliveryRequest& request, const WebProgressCallback& progress) {
    try {
        switch (request.options->WebMethod()) {
            case kHttp:
            case kHttps:
            case kFtp:
                return Upload(request, progress);
            case kSentry:
                return Sentry(request, progress);
            case tkBugzilla:
            case tkFogBugz:
            case tkMantis:
                return Track(request, progress);
            default:
                return {};
        }
    } catch (const std::exception& error) {
        // Out of memory for a body and the like: the attempt fails, the program goes on.
        WebDeliveryResult result;
        result.warningCode = WarningCodeOf(request.options->WebMethod());
        result.message = error.what();
        return result;
    }
}

}  // namespace

WebDeliveryResult DeliverByWeb(const WebDeliveryRequest& request,
                               const WebProgressCallback& progress) {
    if (request.options == nullptr) {
        return {};
    }
    WebDeliveryResult result = Deliver(request, progress);
    result.message = SecretsOf(*request.options).Apply(result.message);
    return result;
}

}  // namespace rudevudid::delivery
