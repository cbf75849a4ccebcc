#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::delivery {

// What stands in a text where a password stood.
inline constexpr std::string_view kSecretMask = "********";

// The passwords of one delivery, taken out of every text that leaves the web route (warnings,
// the log, standard error, dialogs): a server's or the client library's text may repeat an
// address or a log-in, and a composed tracker or proxy address carries its password.
class SecretMask {
  public:
    // A password; also hidden in the forms it travels in: URL-encoded and, with its user, as
    // Basic authorization. An empty password hides nothing.
    void Add(std::string_view user, std::string_view password);

    // `text` with every known password, and the password of every "scheme://user:password@"
    // address in it, replaced by kSecretMask.
    std::string Apply(std::string_view text) const;

  private:
    std::vector<std::string> secrets;
};

}  // namespace rudevudid::delivery
