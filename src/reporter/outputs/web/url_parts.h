#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// The parts of a server address as the web route reads them.
struct UrlParts {
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;
    std::uint16_t port = 0;  // 0: none given
    std::string path;        // without a leading "/", nor a final one before no query
};

// Splits a server address as people write it, "scheme://user:password@host:port/path?query"
// (each part but the host optional; IPv6 literals in brackets, "[::1]:8080"), and as the composer
// writes it, with the port at the very end after the path ("http://u:p@srv1/bugs/:8080"); a
// port there wins over one written with the host. The last "@" before the path ends the user
// and password, whose "%XX" escapes are decoded. `path` keeps a query with its "?".
// Empty when the address names no server beyond doubt: no host, a port that is not a number of
// 1..65535, or a host that is neither a name, nor four decimal numbers of an IPv4 address, nor a
// bracketed IPv6 address (the resolver would make an address of "8080" or "0x7f.1" that nobody
// wrote).
std::optional<UrlParts> SplitUrl(std::string_view address);

// The inverse used for tracker and proxy addresses: `host` (an address, with or without a
// scheme) followed by ":" and the port when it is not 0, with "user:password@" put right after
// "://", or in front when there is no scheme. User and password are written URL-encoded, so
// that characters such as "@", ":" and "/" in them can never move the host.
std::string ComposeUrl(std::string_view host, std::string_view user, std::string_view password,
                       std::int64_t port);

}  // namespace rudevudid::delivery
