#include "reporter/outputs/sentry/sentry_envelope.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace rudevudid::delivery {

namespace {

// Header lines carry names from the report's folder and the options, which need not be UTF-8:
// such bytes are replaced rather than failing the whole envelope.
std::string HeaderLine(const nlohmann::json& header) {
    return header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::vector<SentryEnvelopePiece> MakeSentryEnvelope(
    const SentryEvent& event, std::string_view dsn, std::string_view sentAt,
    const std::vector<SentryAttachment>& attachments) {
    std::vector<SentryEnvelopePiece> pieces(1);
    std::string* text = &pieces.back().bytes;
    *text += HeaderLine({{"event_id", event.eventId}, {"dsn", dsn}, {"sent_at", sentAt}});
    *text += HeaderLine(
        {{"type", "event"}, {"length", event.json.size()}, {"content_type", "application/json"}});
    *text += event.json + "\n";
    for (const SentryAttachment& attachment : attachments) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(attachment.path, error)) {
            continue;
        }
        const auto size = std::filesystem::file_size(attachment.path, error);
        if (error) {
            continue;
        }
        *text += HeaderLine({{"type", "attachment"},
                             {"length", size},
                             {"filename", attachment.filename},
                             {"content_type", attachment.contentType},
                             {"attachment_type", "event.attachment"}});
        pieces.push_back({{}, attachment.path});
        pieces.push_back({"\n", {}});
        text = &pieces.back().bytes;
    }
    return pieces;
}

std::string SentryTimestamp(std::int64_t unixMilliseconds) {
    const auto seconds = static_cast<std::time_t>(unixMilliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ",
                  static_cast<int>(unixMilliseconds % 1000));
    return text;
}

}  // namespace rudevudid::delivery
