#include "reporter/outputs/sentry/debug_id.h"

#include <algorithm>
#include <array>

namespace rudevudid::delivery {

std::string LowerHexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::string DebugIdFromBuildId(std::span<const std::uint8_t> buildId) {
    if (buildId.empty()) {
        return {};
    }
    std::array<std::uint8_t, 16> guid{};
    std::copy_n(buildId.begin(), std::min(buildId.size(), guid.size()), guid.begin());
    std::reverse(guid.begin(), guid.begin() + 4);
    std::reverse(guid.begin() + 4, guid.begin() + 6);
    std::reverse(guid.begin() + 6, guid.begin() + 8);
    const std::string hex = LowerHexBytes(guid);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace rudevudid::delivery
