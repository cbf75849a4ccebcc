#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/outputs/sentry/sentry_event.h"

namespace rudevudid::delivery {

// A file sent beside the event, shown by the service on the event's page.
struct SentryAttachment {
    std::string filename;     // the name the service shows
    std::string contentType;  // "text/plain", "application/zip", "image/png"
    std::string path;         // the file
};

// One piece of an envelope: bytes, or (when `filePath` is set) the whole file of that path, left
// to be read while the envelope is sent so that a large archive is not held in memory.
struct SentryEnvelopePiece {
    std::string bytes;
    std::string filePath;
};

// The body of one post to the envelope endpoint: a header line naming the event, the DSN it is
// for and the moment it is sent (`sentAt`, see SentryTimestamp); the event item; then one item
// per attachment whose file exists (the others are left out). Every item's header line carries
// the exact length of its payload, so that payloads may hold any bytes, line breaks included.
std::vector<SentryEnvelopePiece> MakeSentryEnvelope(
    const SentryEvent& event, std::string_view dsn, std::string_view sentAt,
    const std::vector<SentryAttachment>& attachments);

// A moment as RFC 3339 in UTC with milliseconds: "2026-12-13T09:15:02.125Z".
std::string SentryTimestamp(std::int64_t unixMilliseconds);

}  // namespace rudevudid::delivery
