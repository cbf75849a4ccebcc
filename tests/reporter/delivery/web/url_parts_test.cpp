#include "reporter/delivery/web/url_parts.h"

#include <gtest/gtest.h>

namespace rudevudid::delivery {
namespace {

struct SplitCase {
    const char* address;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* path;
};

TEST(SplitUrl, TakesThePartsOffInOrder) {
    static constexpr SplitCase kCases[] = {
        {"http://srv1/bugs/", "http", "", "", "srv1", 0, "bugs"},
        {"  https://srv1.example.com/a/b  ", "https", "", "", "srv1.example.com", 0, "a/b"},
        {"http://u:p@srv1/bugs/:8080", "http", "u", "p", "srv1", 8080, "bugs"},
        {"ftp://127.0.0.1:2121", "ftp", "", "", "127.0.0.1", 2121, ""},
        // No scheme: the rest is read as it stands.
        {"srv1/upload", "", "", "", "srv1", 0, "upload"},
        {"127.0.0.1", "", "", "", "127.0.0.1", 0, ""},
        // An underscore is not a name character: the user stays on the address.
        {"http://my_user:pw@srv1/", "http", "", "", "", 0, "my_user:pw@srv1"},
        // A port is recognised only at the very end.
        {"http://srv1:8080/bugs/", "http", "srv1", "", "8080", 0, "bugs"},
        // Escaped credentials, as the composer writes them, are decoded.
        {"http://a%40b:p%2Fq%3A@srv1/x", "http", "a@b", "p/q:", "srv1", 0, "x"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        const auto parts = SplitUrl(c.address);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->scheme, c.scheme);
        EXPECT_EQ(parts->user, c.user);
        EXPECT_EQ(parts->password, c.password);
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->path, c.path);
    }
}

TEST(SplitUrl, FailsOnAPortThatIsNoValidNumber) {
    for (const char* address :
         {"http://srv1/x/:65536", "http://srv1/:99999999999999999999", "http://srv1:"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(SplitUrl(address).has_value());
    }
    EXPECT_EQ(SplitUrl("http://srv1/:65535")->port, 65535);
}

TEST(ComposeUrl, PutsCredentialsAfterTheSchemeAndThePortAfterThePath) {
    EXPECT_EQ(ComposeUrl("http://srv1/bugs/", "user", "pass", 8080),
              "http://user:pass@srv1/bugs/:8080");
    EXPECT_EQ(ComposeUrl("proxy.lan", "u", "p", 3128), "u:p@proxy.lan:3128");
    EXPECT_EQ(ComposeUrl("proxy.lan", "", "", 0), "proxy.lan");
    EXPECT_EQ(ComposeUrl("", "", "", 8080), ":8080");

    const auto parts = SplitUrl(ComposeUrl("http://srv1/bugs/", "user", "pass", 8080));
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->host, "srv1");
    EXPECT_EQ(parts->port, 8080);
    EXPECT_EQ(parts->path, "bugs");
    EXPECT_EQ(parts->user, "user");
    EXPECT_EQ(parts->password, "pass");
}

TEST(ComposeUrl, CredentialsWithReservedCharactersNeverMoveTheHost) {
    static constexpr const char* kCredentials[][2] = {
        {"ana@pharmacy", "p@ss/w:rd"},
        {"my_user", "%41 100%"},
        {"", "only:password@"},
        {"dom\\user", ""},
    };
    for (const auto& [user, password] : kCredentials) {
        SCOPED_TRACE(std::string(user) + " / " + password);
        const auto parts =
            SplitUrl(ComposeUrl("https://tracker.example.com/bt/", user, password, 444));
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->scheme, "https");
        EXPECT_EQ(parts->user, user);
        EXPECT_EQ(parts->password, password);
        EXPECT_EQ(parts->host, "tracker.example.com");
        EXPECT_EQ(parts->port, 444);
        EXPECT_EQ(parts->path, "bt");
    }
}

}  // namespace
}  // namespace rudevudid::delivery
