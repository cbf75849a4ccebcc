#include "reporter/outputs/web/url_parts.h"

#include <arpa/inet.h>

#include <cctype>

#include "reporter/outputs/web/form_encoding.h"

namespace rudevudid::delivery {

namespace {

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Characters of a host name. Bytes from 128 up are let through for international names, which
// the resolver answers or not; anything else (spaces, "%", "@", quotes) makes no host.
bool IsHostNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
           static_cast<unsigned char>(c) >= 128;
}

// A port of one to five digits up to 65535; 0 and anything else is no port.
std::optional<std::uint16_t> ParsePort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Whether `host` names a machine without any guess: an IPv6 literal in brackets, four decimal
// numbers of an IPv4 address, or a name whose last label is not a number. The resolver reads
// "8080", "0" or "0x7f.1" as IPv4 addresses (0.0.31.144, 0.0.0.0 - this machine, 127.0.0.1):
// a report must never go to an address that nobody wrote.
bool IsValidHost(const std::string& host) {
    if (host.empty()) {
        return false;
    }
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return false;
        }
        const std::string literal = host.substr(1, host.size() - 2);
        for (const char c : literal) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                return false;  // also a NUL, which would end the text inet_pton reads
            }
        }
        in6_addr address{};
        return inet_pton(AF_INET6, literal.c_str(), &address) == 1;
    }
    for (const char c : host) {
        if (!IsHostNameCharacter(c)) {
            return false;
        }
    }
    std::string_view name(host);
    if (name.back() == '.') {
        name.remove_suffix(1);
    }
    const auto lastDot = name.rfind('.');
    const std::string_view lastLabel =
        lastDot == std::string_view::npos ? name : name.substr(lastDot + 1);
    if (lastLabel.empty() || !IsDigit(lastLabel.front())) {
        return !lastLabel.empty();
    }
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// The user and password in front of the host: any printable characters, "%XX" decoded.
bool IsCredentialText(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 127) {
            return false;
        }
    }
    return true;
}

// Host and port of an authority ("srv1", "srv1:8080", "[::1]:8080").
bool SplitHostPort(std::string_view authority, UrlParts& parts) {
    std::string_view portText;
    bool portGiven = false;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        parts.host = std::string(authority.substr(0, close + 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return false;
            }
            portText = after.substr(1);
            portGiven = true;
        }
    } else {
        const auto colon = authority.rfind(':');
        parts.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            portGiven = true;
        }
    }
    if (portGiven) {
        const auto port = ParsePort(portText);
        if (!port) {
            return false;
        }
        parts.port = *port;
    }
    return IsValidHost(parts.host);
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view address) {
    std::string_view rest = Trim(address);
    // The composed form carries the port at the very end, after the path ("srv1/bugs/:8080"); it
    // is the WebPort that was composed in, so it wins over a port written with the host.
    std::optional<std::uint16_t> composedPort;
    {
        std::string_view end = rest;
        if (!end.empty() && end.back() == '/') {
            end.remove_suffix(1);
        }
        std::size_t digits = end.size();
        while (digits > 0 && IsDigit(end[digits - 1])) {
            --digits;
        }
        if (digits > 0 && end[digits - 1] == ':') {
            if (digits == end.size()) {
                return std::nullopt;  // "srv1:" names no port
            }
            composedPort = ParsePort(end.substr(digits));
            if (!composedPort) {
                return std::nullopt;
            }
            rest = end.substr(0, digits - 1);
        }
    }

    UrlParts parts;
    const auto schemeEnd = rest.find("://");
    if (schemeEnd != std::string_view::npos && schemeEnd > 0 &&
        std::isalpha(static_cast<unsigned char>(rest.front()))) {
        bool scheme = true;
        for (const char c : rest.substr(0, schemeEnd)) {
            scheme = scheme && IsSchemeCharacter(c);
        }
        if (scheme) {
            parts.scheme = std::string(rest.substr(0, schemeEnd));
            rest.remove_prefix(schemeEnd + 3);
        }
    }

    const auto authorityEnd = std::min(rest.find('/'), rest.find('?'));
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // The last "@" ends the credentials: a raw "@" in a password stays in the password.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        if (!IsCredentialText(credentials)) {
            return std::nullopt;
        }
        const auto colon = credentials.find(':');
        parts.user = UrlDecode(credentials.substr(0, colon));
        if (colon != std::string_view::npos) {
            parts.password = UrlDecode(credentials.substr(colon + 1));
        }
        authority.remove_prefix(at + 1);
    }
    if (!SplitHostPort(authority, parts)) {
        return std::nullopt;
    }
    if (composedPort) {
        parts.port = *composedPort;
    }

    const auto queryStart = rest.find('?');
    std::string_view path = rest.substr(0, queryStart);
    const std::string_view query =
        queryStart == std::string_view::npos ? std::string_view() : rest.substr(queryStart);
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    if (query.empty() && !path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    for (const char c : rest) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 127) {
            return std::nullopt;  // a path with a space or a line break is no address
        }
    }
    parts.path = std::string(path) + std::string(query);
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
