/*
 * Three ways of turning a stored name part into text: plain bytes taken as they are, bytes XORed
 * with a one-byte key, and parts enciphered with a password through BlockCipher, with
 * ProtectDebugName as the writing side of the last. Reveal gives the text when it can be had, and
 * Disguise gives what to show otherwise. For the first two decoders, Disguise is the revealed text
 * itself.
 */
#include "reporter/capture/debug/debug_names.h"

#include "reporter/base/codecs/base64.h"
#include "reporter/base/codecs/block_cipher.h"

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

namespace {

// Views the bytes as characters without copying, so the view lasts only as long as the caller's
// span.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Without a password no cipher is made, so Reveal answers nullopt and PasswordValid false.
ProtectedDebugNames::ProtectedDebugNames(std::optional<std::string> password)
    : cipher_(password ? std::make_unique<BlockCipher>(*password) : nullptr) {}

ProtectedDebugNames::~ProtectedDebugNames() = default;

std::optional<std::string> ProtectedDebugNames::Reveal(std::span<const std::uint8_t> stored) const {
    if (!cipher_) {
        return std::nullopt;
    }
    return cipher_->CipherDecrypt(AsText(stored));
}

std::string ProtectedDebugNames::Disguise(std::span<const std::uint8_t> stored) const {
    return "?" + EncodeBase64(AsText(stored));
}

std::string ProtectDebugName(std::string_view name, std::string_view password) {
    return BlockCipher(password).CipherEncrypt(name);
}

}  // namespace rudevudid::capture
