#include "reporter/capture/debug/debug_names.h"

namespace rudevudid::capture {

std::optional<std::string> PlainDebugNames::Reveal(std::span<const std::uint8_t> stored) const {
    return std::string(stored.begin(), stored.end());
}

std::string PlainDebugNames::Disguise(std::span<const std::uint8_t> stored) const {
    return *Reveal(stored);
}

std::optional<std::string> XorDebugNames::Reveal(std::span<const std::uint8_t> stored) const {
    std::string text;
    text.reserve(stored.size());
    for (std::uint8_t byte : stored) {
        text.push_back(static_cast<char>(byte ^ key_));
    }
    return text;
}

std::string XorDebugNames::Disguise(std::span<const std::uint8_t> stored) const {
    return *Reveal(stored);
}

}  // namespace rudevudid::capture
