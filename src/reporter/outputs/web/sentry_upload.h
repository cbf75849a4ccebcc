#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/outputs/sentry/sentry_dsn.h"
#include "reporter/outputs/sentry/sentry_envelope.h"
#include "reporter/outputs/web/platform/internet_client.h"
#include "reporter/outputs/web/web_upload.h"

namespace rudevudid::delivery {

// One report posted to a Sentry-compatible service.
struct SentryUpload {
    SentryDsn dsn;
    std::string dsnText;  // the DSN as the options hold it, named in the envelope's header
    SentryEvent event;
    std::vector<SentryAttachment> attachments;
    InternetProxy proxy;
};

// `code` and `errorText` as for the other uploads (0 delivered, -1 no internet library, an
// internet error code, or the HTTP status with the service's own explanation when it gives one).
// After 429, `retryAfterSeconds` is the wait the service asked for before the next post.
struct SentryUploadResult {
    int code = 0;
    std::string errorText;
    long retryAfterSeconds = 0;
};

// Posts the envelope of the event and its attachments to the DSN's envelope endpoint, with the
// project key in the authentication header. Progress as for the plain upload.
SentryUploadResult UploadToSentry(const SentryUpload& upload, const UploadProgress& progress);

// The "X-Sentry-Auth" header line for `dsn`.
std::string SentryAuthHeader(const SentryDsn& dsn);

// How long a 429 answer asks to wait, from its header lines (CR LF separated): the longest
// limit of X-Sentry-Rate-Limits that covers error events (or every category), else Retry-After
// (seconds, or an HTTP date compared with `now`), else the 60 seconds that a service means when
// it names no time.
long SentryRetryAfterSeconds(std::string_view rawHeaders, std::time_t now);

}  // namespace rudevudid::delivery
