#include "reporter/delivery/web/url_parts.h"

#include <cctype>

#include "reporter/delivery/web/form_encoding.h"

namespace rudevudid::delivery {

namespace {

bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool IsCredentialCharacter(char c) {
    return IsNameCharacter(c) || c == '%';
}

// Takes the text before `separator` off the front of `rest` when every character of it passes
// `accepted`; otherwise leaves `rest` alone and answers an empty text.
std::string TakePrefix(std::string& rest, std::string_view separator, bool (*accepted)(char)) {
    const auto at = rest.find(separator);
    if (at == std::string::npos) {
        return {};
    }
    for (std::size_t i = 0; i < at; ++i) {
        if (!accepted(rest[i])) {
            return {};
        }
    }
    std::string prefix = rest.substr(0, at);
    rest.erase(0, at + separator.size());
    return prefix;
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view address) {
    std::string rest(Trim(address));
    if (rest.empty() || rest.back() != '/') {
        rest += '/';
    }
    UrlParts parts;
    std::size_t digitsStart = rest.size() - 1;
    while (digitsStart > 0 && std::isdigit(static_cast<unsigned char>(rest[digitsStart - 1]))) {
        --digitsStart;
    }
    if (digitsStart > 0 && rest[digitsStart - 1] == ':') {
        const std::string digits = rest.substr(digitsStart, rest.size() - 1 - digitsStart);
        if (digits.empty() || digits.size() > 5 || std::stoul(digits) > 65535) {
            return std::nullopt;
        }
        parts.port = static_cast<std::uint16_t>(std::stoul(digits));
        // The composer writes the port after the path's own "/": one "/" stays.
        rest.erase(digitsStart - 1);
        if (rest.empty() || rest.back() != '/') {
            rest += '/';
        }
    }
    parts.scheme = TakePrefix(rest, "://", IsNameCharacter);
    parts.user = UrlDecode(TakePrefix(rest, ":", IsCredentialCharacter));
    parts.password = UrlDecode(TakePrefix(rest, "@", IsCredentialCharacter));
    parts.host = TakePrefix(rest, "/", IsNameCharacter);
    if (!rest.empty()) {
        rest.pop_back();  // the final "/"
    }
    parts.path = std::move(rest);
    return parts;
}

std::string ComposeUrl(std::string_view host, std::string_view user, std::string_view password,
                       std::int64_t port) {
    std::string address(host);
    if (port != 0) {
        address += ':' + std::to_string(port);
    }
    if (!user.empty() || !password.empty()) {
        const std::string credentials = UrlEncode(user) + ':' + UrlEncode(password) + '@';
        const auto scheme = address.find("://");
        address.insert(scheme == std::string::npos ? 0 : scheme + 3, credentials);
    }
    return address;
}

}  // namespace rudevudid::delivery
