#include "reporter/outputs/web/sentry_upload.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/web/form_encoding.h"
#include "reporter/outputs/web/http_connection.h"

namespace rudevudid::delivery {

namespace {

constexpr int kTooManyRequests = 429;
// What a service means by a 429 that names no time.
constexpr long kDefaultRetrySeconds = 60;

RequestBody EnvelopeBody(const SentryUpload& upload, std::time_t now) {
    RequestBody body;
    const auto sentAt = SentryTimestamp(static_cast<std::int64_t>(now) * 1000);
    for (const SentryEnvelopePiece& piece :
         MakeSentryEnvelope(upload.event, upload.dsnText, sentAt, upload.attachments)) {
        if (piece.filePath.empty()) {
            body.AppendText(piece.bytes);
        } else if (!body.AppendFile(piece.filePath)) {
            // Gone since the envelope was framed: its length no longer holds.
            return {};
        }
    }
    return body;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        fields.push_back(Trim(text.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// A count of seconds ("120", or "2.5" rounded up), or -1 when `text` is none.
long Seconds(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || !std::isdigit(static_cast<unsigned char>(copy[0])) ||
        end != copy.c_str() + copy.size() || value > 1e9) {
        return -1;
    }
    const auto whole = static_cast<long>(value);
    return value > static_cast<double>(whole) ? whole + 1 : whole;
}

// The longest "seconds:categories:scope..." limit whose categories (";" separated) are empty
// (all) or name error events; -1 when none does.
long RateLimitSeconds(std::string_view limits) {
    long longest = -1;
    for (const std::string_view limit : Split(limits, ',')) {
        const std::vector<std::string_view> fields = Split(limit, ':');
        const long seconds = Seconds(fields[0]);
        if (seconds < 0) {
            continue;
        }
        const std::vector<std::string_view> categories =
            fields.size() > 1 ? Split(fields[1], ';') : std::vector<std::string_view>{""};
        const bool coversErrors = std::any_of(
            categories.begin(), categories.end(),
            [](std::string_view category) { return category.empty() || category == "error"; });
        if (coversErrors) {
            longest = std::max(longest, seconds);
        }
    }
    return longest;
}

// "Retry-After: 120" or "Retry-After: Wed, 21 Oct 2026 07:28:00 GMT"; -1 when unreadable.
long RetryAfterHeaderSeconds(const std::string& value, std::time_t now) {
    if (const long seconds = Seconds(value); seconds >= 0) {
        return seconds;
    }
    std::tm date{};
    const char* end = strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &date);
    if (end == nullptr || *end != '\0') {
        return -1;
    }
    return std::max<long>(0, static_cast<long>(timegm(&date) - now));
}

// What the service says of a refused envelope: the "detail" of its JSON answer, else the
// status text.
std::string RefusalText(const HttpReply& reply) {
    const auto json = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (json.is_object() && json.contains("detail") && json["detail"].is_string()) {
        std::string detail = json["detail"].get<std::string>();
        if (!detail.empty()) {
            return detail.substr(0, 3000);
        }
    }
    return reply.statusText;
}

}  // namespace

std::string SentryAuthHeader(const SentryDsn& dsn) {
    std::string header = "X-Sentry-Auth: Sentry sentry_version=7, sentry_key=" + dsn.publicKey;
    if (!dsn.secretKey.empty()) {
        header += ", sentry_secret=" + dsn.secretKey;
    }
    return header + ", sentry_client=rudevudid/" + capture::kReporterVersion;
}

long SentryRetryAfterSeconds(std::string_view rawHeaders, std::time_t now) {
    const long limited = RateLimitSeconds(HeaderValue(rawHeaders, "X-Sentry-Rate-Limits"));
    if (limited >= 0) {
        return limited;
    }
    const long asked = RetryAfterHeaderSeconds(HeaderValue(rawHeaders, "Retry-After"), now);
    return asked >= 0 ? asked : kDefaultRetrySeconds;
}

SentryUploadResult UploadToSentry(const SentryUpload& upload, const UploadProgress& progress) {
    const auto client = OpenInternetClient();
    if (!client) {
        return {-1, {}, 0};
    }
    const RequestBody body = EnvelopeBody(upload, std::time(nullptr));
    if (body.Size() == 0) {
        return {kErrorInternalError, std::string(InternetErrorText(kErrorInternalError)), 0};
    }
    HttpRequestSpec request;
    request.secure = upload.dsn.Secure();
    request.host = upload.dsn.host;
    request.port = upload.dsn.port;
    request.target = upload.dsn.EnvelopeTarget();
    request.headers.push_back("Content-Type: application/x-sentry-envelope");
    request.headers.push_back(SentryAuthHeader(upload.dsn));
    request.proxy = upload.proxy;
    HttpReply reply;
    if (const InternetError error = PostWithProgress(*client, request, body, progress, reply)) {
        return {error.code, error.text, 0};
    }
    if (reply.statusCode == 200) {
        return {0, {}, 0};
    }
    SentryUploadResult refused{reply.statusCode, RefusalText(reply), 0};
    if (reply.statusCode == kTooManyRequests) {
        refused.retryAfterSeconds = SentryRetryAfterSeconds(reply.rawHeaders, std::time(nullptr));
    }
    return refused;
}

}  // namespace rudevudid::delivery
