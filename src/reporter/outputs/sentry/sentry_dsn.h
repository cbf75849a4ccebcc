#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// The address of a project on a Sentry-compatible service, as the service hands it out:
// "https://PUBLIC_KEY[:SECRET_KEY]@host[:port][/path]/PROJECT_ID".
struct SentryDsn {
    std::string scheme;      // "http" or "https"
    std::string publicKey;   // names the project's client key in the authentication header
    std::string secretKey;   // only in DSNs of old services; empty otherwise
    std::string host;        // a name, an IPv4 address or an IPv6 address in brackets
    std::uint16_t port = 0;  // 0: the scheme's own
    std::string pathPrefix;  // the folders before the project id, without "/" at either end
    std::string projectId;

    bool Secure() const { return scheme == "https"; }
    // Path of the envelope endpoint: "/[prefix/]api/PROJECT_ID/envelope/".
    std::string EnvelopeTarget() const;
    // "scheme://host[:port]" followed by the envelope target.
    std::string EnvelopeUrl() const;
};

// Reads a DSN. Empty for anything that is not one beyond doubt: a scheme other than http and
// https, no public key, a key with characters that the authentication header cannot carry, no
// host or no valid port, a query or fragment, or a project id that is not a number.
std::optional<SentryDsn> ParseSentryDsn(std::string_view dsn);

}  // namespace rudevudid::delivery
