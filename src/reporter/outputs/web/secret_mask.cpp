#include "reporter/outputs/web/secret_mask.h"

#include <algorithm>
#include <cctype>

#include "reporter/base/codecs/base64.h"
#include "reporter/outputs/web/form_encoding.h"

namespace rudevudid::delivery {

namespace {

void ReplaceAll(std::string& text, const std::string& secret) {
    for (auto at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kSecretMask.size())) {
        text.replace(at, secret.size(), kSecretMask);
    }
}

// Whether `c` ends the authority of an address written in a text.
bool EndsAuthority(char c) {
    return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
           std::isspace(static_cast<unsigned char>(c));
}

// The password of each "scheme://user:password@host" in `text`, whatever the password is.
void MaskAddressPasswords(std::string& text) {
    for (auto scheme = text.find("://"); scheme != std::string::npos;
         scheme = text.find("://", scheme + 3)) {
        const std::size_t start = scheme + 3;
        std::size_t end = start;
        while (end < text.size() && !EndsAuthority(text[end])) {
            ++end;
        }
        const auto at = text.rfind('@', end == start ? start : end - 1);
        if (at == std::string::npos || at < start) {
            continue;
        }
        const auto colon = text.find(':', start);
        if (colon < at) {
            text.replace(colon + 1, at - colon - 1, kSecretMask);
        }
    }
}

}  // namespace

void SecretMask::Add(std::string_view user, std::string_view password) {
    if (password.empty()) {
        return;
    }
    secrets.emplace_back(password);
    secrets.push_back(UrlEncode(password));
    const std::string pair = std::string(user) + ":" + std::string(password);
    secrets.push_back(capture::EncodeBase64(pair));
    // Longest first, so that a password inside another one is not left half shown.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretMask::Apply(std::string_view text) const {
    std::string masked(text);
    for (const std::string& secret : secrets) {
        ReplaceAll(masked, secret);
    }
    MaskAddressPasswords(masked);
    return masked;
}

}  // namespace rudevudid::delivery
