#pragma once

#include <string>
#include <string_view>

namespace rudevudid::delivery {

// The internet error codes that failures of the web route are reported with, and their texts.
enum InternetErrorCode : int {
    kErrorTimeout = 12002,
    kErrorExtendedError = 12003,
    kErrorInternalError = 12004,
    kErrorInvalidUrl = 12005,
    kErrorNameNotResolved = 12007,
    kErrorLoginFailure = 12015,
    kErrorCannotConnect = 12029,
    kErrorConnectionAborted = 12030,
    kErrorConnectionReset = 12031,
    kErrorInvalidProxyRequest = 12033,
    kErrorCertificateDateInvalid = 12037,
    kErrorCertificateNameInvalid = 12038,
    kErrorInvalidCertificateAuthority = 12045,
    kErrorPassiveModeUnavailable = 12112,
    kErrorInvalidServerResponse = 12152,
    kErrorRedirectFailed = 12156,
    kErrorProxyUnreachable = 12165,
    kErrorInvalidCertificate = 12169,
    kErrorCertificateRevoked = 12170,
};

// The text of a code of the internet error table; empty for a code the table does not hold.
std::string_view InternetErrorText(int code);

// A failed step: its code and the text to show. `code` 0 is success.
struct InternetError {
    int code = 0;
    std::string text;

    explicit operator bool() const { return code != 0; }
};

// The failure of a code: the server's last response text when there is one (at most 3000
// characters), else the table's text, else `fallback` (the client library's own description).
InternetError MakeInternetError(int code, std::string_view serverResponse,
                                std::string_view fallback);

}  // namespace rudevudid::delivery
