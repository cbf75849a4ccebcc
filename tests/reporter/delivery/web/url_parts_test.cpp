#include "reporter/outputs/web/url_parts.h"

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

TEST(SplitUrl, ReadsAddressesAsPeopleWriteThem) {
    static constexpr SplitCase kCases[] = {
        {"http://srv1/bugs/", "http", "", "", "srv1", 0, "bugs"},
        {"  https://srv1.example.com/a/b  ", "https", "", "", "srv1.example.com", 0, "a/b"},
        // The port written with the host.
        {"http://127.0.0.1:8080/upload/", "http", "", "", "127.0.0.1", 8080, "upload"},
        {"http://srv1:8080/bugs/", "http", "", "", "srv1", 8080, "bugs"},
        {"https://ana:s3cret@srv1.lan:8443/bt/", "https", "ana", "s3cret", "srv1.lan", 8443, "bt"},
        {"http://srv1:81", "http", "", "", "srv1", 81, ""},
        {"ftp://127.0.0.1:2121", "ftp", "", "", "127.0.0.1", 2121, ""},
        // Queries stay with the path, and so does the "/" before them.
        {"http://srv1:8080/up/load.php?key=a&b=1", "http", "", "", "srv1", 8080,
         "up/load.php?key=a&b=1"},
        {"http://srv1/up/?key=a", "http", "", "", "srv1", 0, "up/?key=a"},
        {"http://srv1?key=a", "http", "", "", "srv1", 0, "?key=a"},
        // IPv6 literals keep their brackets, which a URL needs around them.
        {"http://[::1]:8080/upload", "http", "", "", "[::1]", 8080, "upload"},
        {"https://u:p@[2001:db8::7]/bt/", "https", "u", "p", "[2001:db8::7]", 0, "bt"},
        {"[::1]:8080", "", "", "", "[::1]", 8080, ""},
        // User names and passwords as written; the last "@" ends them.
        {"http://my_user:pw@srv1/", "http", "my_user", "pw", "srv1", 0, ""},
        {"http://ana@srv1/", "http", "ana", "", "srv1", 0, ""},
        {"http://ana:p@ss@srv1/x", "http", "ana", "p@ss", "srv1", 0, "x"},
        // The composed form: the port after the path, as stored options may hold it.
        {"http://u:p@srv1/bugs/:8080", "http", "u", "p", "srv1", 8080, "bugs"},
        {"http://srv1/bugs:8080", "http", "", "", "srv1", 8080, "bugs"},
        {"127.0.0.1/drop/:2121/", "", "", "", "127.0.0.1", 2121, "drop"},
        // Composed with a WebPort on an address that has a port already: WebPort wins.
        {"http://srv1:8080/bugs/:9090", "http", "", "", "srv1", 9090, "bugs"},
        {"http://srv1:8080:9090", "http", "", "", "srv1", 9090, ""},
        // No scheme: the rest is read as it stands.
        {"srv1/upload", "", "", "", "srv1", 0, "upload"},
        {"127.0.0.1", "", "", "", "127.0.0.1", 0, ""},
        {"u:p@proxy.lan:3128", "", "u", "p", "proxy.lan", 3128, ""},
        // Escaped credentials, as the composer writes them, are decoded.
        {"http://a%40b:p%2Fq%3A@srv1/x", "http", "a@b", "p/q:", "srv1", 0, "x"},
        {"http://srv-1.example.com./", "http", "", "", "srv-1.example.com.", 0, ""},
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

TEST(SplitUrl, RefusesWhatNamesNoServerInsteadOfGuessingOne) {
    static constexpr const char* kAddresses[] = {
        "",
        "   ",
        "http://",
        "http:///upload",
        "http://:8080/upload",
        // Ports that are no valid number.
        "http://srv1/x/:65536",
        "http://srv1/:99999999999999999999",
        "http://srv1:",
        "http://srv1:/x",
        "http://srv1:0/x",
        "http://srv1:80a/x",
        "http://srv1:65536/x",
        // Hosts the resolver would turn into an address nobody wrote (8080 is 0.0.31.144, 0 is
        // 0.0.0.0, 0x7f.1 is 127.0.0.1).
        "http://8080/upload/",
        "http://0/",
        "http://0x7f.1/",
        "http://127.1/",
        "http://1.2.3.4.5/",
        "http://256.1.1.1/",
        "http://srv.123/",
        // Not a host at all.
        "http://srv 1/x",
        "http://srv1%20/x",
        "http://[::1/x",
        "http://[zz::1]/x",
        "http://::1/x",
        "http://[::1]8080/x",
        "http://[::1%25eth0]/x",
        "http://srv1/a b",
        "http://ana:p w@srv1/",
    };
    for (const char* address : kAddresses) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(SplitUrl(address).has_value());
    }
    // A NUL inside would end the text that the address functions of the system read.
    EXPECT_FALSE(SplitUrl(std::string_view("http://[::1\0ab]/x", 17)).has_value());
    EXPECT_FALSE(SplitUrl(std::string_view("http://srv1\0.8080/x", 19)).has_value());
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
