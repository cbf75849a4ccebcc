#include "reporter/outputs/web/secret_mask.h"

#include <gtest/gtest.h>

namespace rudevudid::delivery {
namespace {

TEST(SecretMask, HidesEveryFormAPasswordTravelsIn) {
    SecretMask mask;
    mask.Add("ana", "p@ss/w:rd");
    mask.Add("proxyuser", "pr0xy");
    mask.Add("nobody", "");  // no password: nothing to hide
    struct Case {
        const char* text;
        const char* shown;
    };
    static constexpr Case kCases[] = {
        {"Cannot create an HTTP connection with the host: http://ana:p%40ss%2Fw%3Ard@srv1/bt/",
         "Cannot create an HTTP connection with the host: http://ana:********@srv1/bt/"},
        {"530 Login incorrect for p@ss/w:rd", "530 Login incorrect for ********"},
        {"Authorization: Basic YW5hOnBAc3MvdzpyZA==", "Authorization: Basic ********"},
        {"proxyuser:pr0xy@proxy.lan:3128 refused", "proxyuser:********@proxy.lan:3128 refused"},
        // A password nobody told the mask of, in an address.
        {"see https://bob:hunter2@tracker.lan:8443/x and ftp://eve:x@y/",
         "see https://bob:********@tracker.lan:8443/x and ftp://eve:********@y/"},
        // Addresses without a password keep everything.
        {"http://srv1:8080/bugs/ and http://bob@srv1/",
         "http://srv1:8080/bugs/ and http://bob@srv1/"},
        {"The server name could not be resolved.", "The server name could not be resolved."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mask.Apply(c.text), c.shown);
    }
}

}  // namespace
}  // namespace rudevudid::delivery
