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
    std::string path;        // without a leading or trailing "/"
};

// Splits an address such as "https://user:secret@srv1/bugs/:8080". A port is recognised only at
// the very end of the address (after the path, as the composer writes it); the scheme, user,
// password and host are each taken off only when their separator follows a run of letters,
// digits, "-" and "." (a user or password may also hold the "%XX" escapes that the composer
// writes; they are decoded). Empty when the trailing port is not a valid 16-bit number.
std::optional<UrlParts> SplitUrl(std::string_view address);

// The inverse used for tracker and proxy addresses: `host` (an address, with or without a
// scheme) followed by ":" and the port when it is not 0, with "user:password@" put right after
// "://", or in front when there is no scheme. User and password are written URL-encoded, so
// that characters such as "@", ":" and "/" in them can never move the host.
std::string ComposeUrl(std::string_view host, std::string_view user, std::string_view password,
                       std::int64_t port);

}  // namespace rudevudid::delivery
