#include "reporter/outputs/sentry/sentry_dsn.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "reporter/handling/log/item_value.h"

namespace rudevudid::delivery {

namespace {

bool AllOf(std::string_view text, bool (*accepted)(char)) {
    return std::all_of(text.begin(), text.end(), accepted);
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Keys are hexadecimal in practice; anything that could end a field of the authentication
// header ("," "=" blanks, line breaks) is refused.
bool IsKeyCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

bool IsHostNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

bool IsPathCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.' ||
           c == '~' || c == '/';
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// 1 to 65535 in at most five digits.
std::optional<std::uint16_t> ParsePort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || !AllOf(digits, IsDigit)) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(std::string(digits));
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// "host[:port]" or "[ipv6][:port]" into `dsn`.
bool ReadHostAndPort(std::string_view hostPort, SentryDsn& dsn) {
    std::string_view port;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string literal(hostPort.substr(1, close - 1));
        in6_addr address{};
        if (inet_pton(AF_INET6, literal.c_str(), &address) != 1) {
            return false;
        }
        dsn.host = "[" + literal + "]";
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                return false;
            }
        }
    } else {
        const auto colon = hostPort.find(':');
        dsn.host = std::string(hostPort.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = hostPort.substr(colon + 1);
            if (port.empty()) {
                return false;
            }
        }
        if (dsn.host.empty() || !AllOf(dsn.host, IsHostNameCharacter)) {
            return false;
        }
    }
    if (!port.empty()) {
        const auto number = ParsePort(port);
        if (!number) {
            return false;
        }
        dsn.port = *number;
    }
    return true;
}

// "/[prefix/]PROJECT_ID[/]" into `dsn`.
bool ReadPath(std::string_view path, SentryDsn& dsn) {
    if (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path.empty() || path.front() != '/' || !AllOf(path, IsPathCharacter) ||
        path.find("//") != std::string_view::npos) {
        return false;
    }
    const auto lastSlash = path.rfind('/');
    const std::string_view project = path.substr(lastSlash + 1);
    if (project.empty() || !AllOf(project, IsDigit)) {
        return false;
    }
    dsn.projectId = std::string(project);
    if (lastSlash > 0) {
        dsn.pathPrefix = std::string(path.substr(1, lastSlash - 1));
    }
    return true;
}

}  // namespace

std::string SentryDsn::EnvelopeTarget() const {
    return "/" + (pathPrefix.empty() ? std::string() : pathPrefix + "/") + "api/" + projectId +
           "/envelope/";
}

std::string SentryDsn::EnvelopeUrl() const {
    return scheme + "://" + host + (port != 0 ? ":" + std::to_string(port) : std::string()) +
           EnvelopeTarget();
}

std::optional<SentryDsn> ParseSentryDsn(std::string_view text) {
    text = capture::TrimControls(text);
    SentryDsn dsn;
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    dsn.scheme = Lower(text.substr(0, schemeEnd));
    if (dsn.scheme != "http" && dsn.scheme != "https") {
        return std::nullopt;
    }
    text.remove_prefix(schemeEnd + 3);
    const auto pathStart = text.find('/');
    if (pathStart == std::string_view::npos) {
        return std::nullopt;  // no project
    }
    const std::string_view authority = text.substr(0, pathStart);
    const auto at = authority.find('@');
    if (at == std::string_view::npos) {
        return std::nullopt;  // no key: the service would refuse every report
    }
    const std::string_view keys = authority.substr(0, at);
    const auto colon = keys.find(':');
    dsn.publicKey = std::string(keys.substr(0, colon));
    if (colon != std::string_view::npos) {
        dsn.secretKey = std::string(keys.substr(colon + 1));
    }
    if (dsn.publicKey.empty() || !AllOf(dsn.publicKey, IsKeyCharacter) ||
        !AllOf(dsn.secretKey, IsKeyCharacter)) {
        return std::nullopt;
    }
    if (!ReadHostAndPort(authority.substr(at + 1), dsn) || !ReadPath(text.substr(pathStart), dsn)) {
        return std::nullopt;
    }
    return dsn;
}

}  // namespace rudevudid::delivery
