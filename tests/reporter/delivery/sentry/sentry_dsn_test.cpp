#include "reporter/outputs/sentry/sentry_dsn.h"

#include <gtest/gtest.h>

namespace rudevudid::delivery {
namespace {

struct DsnCase {
    const char* dsn;
    const char* scheme;
    const char* publicKey;
    const char* secretKey;
    const char* host;
    int port;
    const char* pathPrefix;
    const char* projectId;
};

TEST(ParseSentryDsn, ReadsTheDsnsThatServicesHandOut) {
    static constexpr DsnCase kCases[] = {
        {"https://0123abcd@o1.ingest.example.com/42", "https", "0123abcd", "",
         "o1.ingest.example.com", 0, "", "42"},
        {"http://KEY@127.0.0.1:9000/1", "http", "KEY", "", "127.0.0.1", 9000, "", "1"},
        // A service behind a path of its own keeps it before "api".
        {"https://k@example.com/sentry/errors/7", "https", "k", "", "example.com", 0,
         "sentry/errors", "7"},
        // Old DSNs carry a secret key; a final "/" and blanks around are tolerated.
        {"  https://pub:sec@sentry.lan:8443/3/ ", "https", "pub", "sec", "sentry.lan", 8443, "",
         "3"},
        {"HTTPS://k@h/5", "https", "k", "", "h", 0, "", "5"},
        // IPv6 literals keep the brackets a URL needs.
        {"http://k@[::1]:9000/1", "http", "k", "", "[::1]", 9000, "", "1"},
        {"https://k@[2001:db8::7]/p/9", "https", "k", "", "[2001:db8::7]", 0, "p", "9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dsn);
        const auto dsn = ParseSentryDsn(c.dsn);
        ASSERT_TRUE(dsn.has_value());
        EXPECT_EQ(dsn->scheme, c.scheme);
        EXPECT_EQ(dsn->publicKey, c.publicKey);
        EXPECT_EQ(dsn->secretKey, c.secretKey);
        EXPECT_EQ(dsn->host, c.host);
        EXPECT_EQ(dsn->port, c.port);
        EXPECT_EQ(dsn->pathPrefix, c.pathPrefix);
        EXPECT_EQ(dsn->projectId, c.projectId);
    }
}

TEST(ParseSentryDsn, RefusesWhatIsNoDsn) {
    static constexpr const char* kCases[] = {
        "",
        "https://o1.ingest.example.com/42",  // no key: every report would be refused
        "https://@example.com/42",
        "ftp://k@example.com/42",
        "k@example.com/42",
        "https://k@example.com",  // no project
        "https://k@example.com/",
        "https://k@example.com/abc",  // project ids are numbers
        "https://k@example.com/42?x=1",
        "https://k@example.com/42#top",
        "https://k@example.com//42",
        "https://k@example.com:0/42",
        "https://k@example.com:65536/42",
        "https://k@example.com:/42",
        "https://k@example.com:90x/42",
        "https://k@/42",
        "https://k@[::1/42",
        "https://k@[not:an:address]/42",
        "https://k@[::1]x/42",
        "https://k,sentry_key=x@example.com/42",  // would add a field to the authentication header
        "https://k ey@example.com/42",
        "https://k@exa mple.com/42",
        "https://k@example.com/4 2",
    };
    for (const char* dsn : kCases) {
        SCOPED_TRACE(dsn);
        EXPECT_FALSE(ParseSentryDsn(dsn).has_value());
    }
}

TEST(ParseSentryDsn, TheEnvelopeEndpointFollowsTheDsn) {
    struct UrlCase {
        const char* dsn;
        const char* target;
        const char* url;
    };
    static constexpr UrlCase kCases[] = {
        {"https://0123abcd@o1.ingest.example.com/42", "/api/42/envelope/",
         "https://o1.ingest.example.com/api/42/envelope/"},
        {"http://KEY@127.0.0.1:9000/1", "/api/1/envelope/",
         "http://127.0.0.1:9000/api/1/envelope/"},
        {"https://k@example.com/sentry/errors/7", "/sentry/errors/api/7/envelope/",
         "https://example.com/sentry/errors/api/7/envelope/"},
        {"http://k@[::1]:9000/1", "/api/1/envelope/", "http://[::1]:9000/api/1/envelope/"},
        {"https://pub:sec@sentry.lan:8443/3/", "/api/3/envelope/",
         "https://sentry.lan:8443/api/3/envelope/"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dsn);
        const auto dsn = ParseSentryDsn(c.dsn);
        ASSERT_TRUE(dsn.has_value());
        EXPECT_EQ(dsn->EnvelopeTarget(), c.target);
        EXPECT_EQ(dsn->EnvelopeUrl(), c.url);
    }
}

}  // namespace
}  // namespace rudevudid::delivery
