#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "reporter/outputs/sentry/sentry_envelope.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery::testing {

struct EnvelopeItem {
    nlohmann::json header;
    std::string payload;
};

// An envelope read back the way the services read it, strictly: the header line, then for each
// item its header line, exactly `length` bytes and one line feed. `error` says where the bytes
// break that form; empty when they keep it to the last byte.
struct ReadBackEnvelope {
    nlohmann::json header;
    std::vector<EnvelopeItem> items;
    std::string error;
};

inline ReadBackEnvelope ReadEnvelope(std::string_view bytes) {
    ReadBackEnvelope envelope;
    std::size_t offset = 0;
    const auto line = [&](nlohmann::json& into) {
        const auto end = bytes.find('\n', offset);
        if (end == std::string_view::npos) {
            return false;
        }
        into = nlohmann::json::parse(bytes.substr(offset, end - offset), nullptr, false);
        offset = end + 1;
        return into.is_object();
    };
    if (!line(envelope.header)) {
        envelope.error = "no header line";
        return envelope;
    }
    while (offset < bytes.size()) {
        EnvelopeItem item;
        if (!line(item.header) || !item.header["length"].is_number_unsigned()) {
            envelope.error = "item " + std::to_string(envelope.items.size()) + ": bad header";
            return envelope;
        }
        const auto length = item.header["length"].get<std::size_t>();
        if (offset + length >= bytes.size() || bytes[offset + length] != '\n') {
            envelope.error = "item " + std::to_string(envelope.items.size()) + ": bad length";
            return envelope;
        }
        item.payload = std::string(bytes.substr(offset, length));
        offset += length + 1;
        envelope.items.push_back(std::move(item));
    }
    return envelope;
}

// The bytes of an envelope made of pieces, its files read now.
inline std::string EnvelopeBytes(const std::vector<SentryEnvelopePiece>& pieces) {
    std::string bytes;
    for (const auto& piece : pieces) {
        bytes += piece.filePath.empty() ? piece.bytes : rudevudid::testing::ReadAll(piece.filePath);
    }
    return bytes;
}

}  // namespace rudevudid::delivery::testing
