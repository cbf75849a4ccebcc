// Reports posted as envelopes to a stand-in of a Sentry-compatible service (receiver.py), and
// the service's answers as the web route turns them into outcomes.
#include "reporter/outputs/web/sentry_upload.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "reporter/delivery/sentry/envelope_reader.h"
#include "reporter/delivery/web/web_fixture.h"
#include "reporter/delivery/web/web_test_servers.h"
#include "reporter/outputs/web/web_delivery.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;
using testing::BinaryBytes;
using testing::MakeFolder;
using testing::PythonServer;
using testing::ReadEnvelope;

// Any text serves: the event is made of what the report holds.
constexpr const char* kReport =
    "Application:\r\n------------\r\n  1.1 Start Date      : Sat, 12 Dec 2026 13:00:05 +0100\r\n";

class SentryUploadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        receiver = std::make_unique<PythonServer>("receiver.py",
                                                  std::vector<std::string>{"--store", store}, log);
        ASSERT_NE(receiver->port, 0) << ReadAll(log);
        options.SetWebMethod(7);
    }

    // The DSN of project 1 on the receiver, behind the folder that chooses its answer.
    std::string Dsn(const std::string& folderOfAnswer = "") const {
        return "http://0123abcd@127.0.0.1:" + std::to_string(receiver->port) +
               (folderOfAnswer.empty() ? "" : "/" + folderOfAnswer) + "/1";
    }

    WebDeliveryResult Deliver(const std::string& dsn) {
        options.SetWebUrl(dsn);
        return DeliverByWeb(request, progress.Callback());
    }

    std::string StoredHead(int n) const { return ReadAll(store + std::to_string(n) + ".head"); }
    std::string StoredBody(int n) const { return ReadAll(store + std::to_string(n) + ".body"); }

    TempFolder folder;
    std::string store = MakeFolder(folder.Path() + "store/");
    std::string log = folder.Path() + "servers.log";
    std::unique_ptr<PythonServer> receiver;
    capture::TRurudoModuleOptions options = testing::MakeOptions();
    testing::ProgressLog progress;
    testing::SettingsGuard settingsGuard;
    WebDeliveryRequest request = [this] {
        WebDeliveryRequest made;
        made.options = &options;
        made.reportText = kReport;
        made.reportFile = {folder.Write("emitdav.rdl", kReport), "emitdav_20261212.rdl"};
        return made;
    }();
};

TEST_F(SentryUploadTest, PostsTheEnvelopeWithTheProjectKeyToItsEndpoint) {
    const std::string archive = BinaryBytes(200000);
    const std::string picture = "\x89PNG\r\n\x1a\n" + BinaryBytes(5000, 3);
    request.files = {{folder.Write("BugReport.zip", archive), "BugReport.zip"}};
    request.archiveHoldsMore = true;
    request.screenshot = {folder.Write("Screenshot.png", picture), "Screenshot.png"};

    const WebDeliveryResult result = Deliver(Dsn("relay"));

    ASSERT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    const std::string head = StoredHead(1);
    EXPECT_EQ(head.rfind("POST /relay/api/1/envelope/\n", 0), 0u) << head;
    EXPECT_NE(head.find("Content-Type: application/x-sentry-envelope\n"), std::string::npos);
    EXPECT_NE(head.find("X-Sentry-Auth: Sentry sentry_version=7, sentry_key=0123abcd, "
                        "sentry_client=rudevudid/" +
                        std::string(capture::kReporterVersion) + "\n"),
              std::string::npos)
        << head;

    const auto envelope = ReadEnvelope(StoredBody(1));
    ASSERT_EQ(envelope.error, "");
    EXPECT_EQ(envelope.header["dsn"], Dsn("relay"));
    ASSERT_EQ(envelope.items.size(), 4u);
    EXPECT_EQ(envelope.items[0].header["type"], "event");
    EXPECT_EQ(envelope.header["event_id"],
              nlohmann::json::parse(envelope.items[0].payload)["event_id"]);
    struct Attached {
        const char* filename;
        const char* contentType;
        std::string bytes;
    };
    const Attached attached[] = {{"emitdav_20261212.rdl", "text/plain", kReport},
                                 {"BugReport.zip", "application/zip", archive},
                                 {"Screenshot.png", "image/png", picture}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(attached[i].filename);
        EXPECT_EQ(envelope.items[i + 1].header["filename"], attached[i].filename);
        EXPECT_EQ(envelope.items[i + 1].header["content_type"], attached[i].contentType);
        EXPECT_EQ(envelope.items[i + 1].payload, attached[i].bytes);
    }
    ASSERT_GE(progress.updates.size(), 3u);
    EXPECT_EQ(progress.updates.front().textIndex, 114);
    EXPECT_EQ(progress.updates.back().barPercent, 100);
}

TEST_F(SentryUploadTest, TheArchiveGoesOnlyWhenItHoldsMoreThanTheReport) {
    request.files = {{folder.Write("BugReport.zip", "PK"), "BugReport.zip"}};
    request.screenshot = {folder.Path() + "Screenshot.png", "Screenshot.png"};  // none taken

    ASSERT_EQ(Deliver(Dsn()).outcome, WebDeliveryOutcome::Delivered);
    const auto envelope = ReadEnvelope(StoredBody(1));
    ASSERT_EQ(envelope.error, "");
    ASSERT_EQ(envelope.items.size(), 2u);
    EXPECT_EQ(envelope.items[1].header["filename"], "emitdav_20261212.rdl");
    EXPECT_EQ(StoredHead(1).rfind("POST /api/1/envelope/\n", 0), 0u) << StoredHead(1);
}

TEST_F(SentryUploadTest, AnHttpsDsnIsPostedOnlyToAServerWhoseCertificateIsTrusted) {
    ASSERT_TRUE(testing::MakeCertificates(folder.Path())) << ReadAll(log);
    const std::string secureStore = MakeFolder(folder.Path() + "secure-store/");
    PythonServer secure("receiver.py",
                        {"--store", secureStore, "--cert", folder.Path() + "server.crt", "--key",
                         folder.Path() + "server.key"},
                        log);
    ASSERT_NE(secure.port, 0) << ReadAll(log);
    const std::string dsn = "https://0123abcd@127.0.0.1:" + std::to_string(secure.port) + "/1";

    const WebDeliveryResult untrusted = Deliver(dsn);
    EXPECT_EQ(untrusted.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(untrusted.code, 12045);
    EXPECT_EQ(untrusted.warningCode, capture::eeWebHTTPSError);
    EXPECT_FALSE(std::filesystem::exists(secureStore + "1.head"));

    CurrentInternetSettings().extraCaFile = folder.Path() + "ca.crt";
    const WebDeliveryResult trusted = Deliver(dsn);
    EXPECT_EQ(trusted.outcome, WebDeliveryOutcome::Delivered) << trusted.message;
    EXPECT_EQ(ReadAll(secureStore + "1.head").rfind("POST /api/1/envelope/\n", 0), 0u);
}

TEST_F(SentryUploadTest, RefusalsAndFailuresSayWhy) {
    CurrentInternetSettings().timeouts.exchangeSeconds = 90;
    struct Case {
        const char* name;
        std::string dsn;
        int code;
        capture::TRudevuDidErrorCode warning;
        const char* message;
        long retryAfter;
    };
    const Case cases[] = {
        {"refused with the service's detail", Dsn("too-large"), 413, capture::eeWebHTTPError,
         "Sentry error code: 413 (envelope exceeded size limits)", 0},
        {"server error", Dsn("unavailable"), 503, capture::eeWebHTTPError,
         "Sentry error code: 503 (Service Unavailable)", 0},
        // An hour asked for, but never more than one exchange may take.
        {"rate limited", Dsn("rate-limited"), 429, capture::eeWebHTTPError,
         "Sentry error code: 429 (Too Many Requests - retry after 90 s)", 90},
        {"no DSN", "http://127.0.0.1:" + std::to_string(receiver->port) + "/1", 12005,
         capture::eeWebHTTPError, "Sentry error code: 12005 (The URL is invalid.)", 0},
        {"no DSN, secure", "https://k@example.com/x", 12005, capture::eeWebHTTPSError,
         "Sentry error code: 12005 (The URL is invalid.)", 0},
        {"nobody listening", "http://k@127.0.0.1:" + std::to_string(testing::FreePort()) + "/1",
         12029, capture::eeWebHTTPError, "Sentry error code: 12029 (", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WebDeliveryResult result = Deliver(c.dsn);
        EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.warningCode, c.warning);
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
        EXPECT_EQ(result.retryAfterSeconds, c.retryAfter);
    }
}

TEST(SentryRetryAfterSeconds, FollowsTheRateLimitHeaders) {
    struct Case {
        const char* headers;
        long seconds;
    };
    // 2026-12-13 09:00:00 UTC.
    constexpr std::time_t kNow = 1797152400;
    static constexpr Case kCases[] = {
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 120\r\n", 120},
        {"Retry-After: Sun, 13 Dec 2026 09:01:30 GMT\r\n", 90},
        {"Retry-After: Sun, 13 Dec 2026 08:00:00 GMT\r\n", 0},
        // The rate limits win over Retry-After; only limits that cover error events count.
        {"Retry-After: 5\r\nX-Sentry-Rate-Limits: 60:error:key, 2700:transaction:organization\r\n",
         60},
        {"X-Sentry-Rate-Limits: 30::organization\r\n", 30},
        {"x-sentry-rate-limits: 10:default;error;security:project, 40:error:key:quota\r\n", 40},
        {"X-Sentry-Rate-Limits: 2.5:error:key\r\n", 3},
        {"Retry-After: 7\r\nX-Sentry-Rate-Limits: 2700:transaction:organization\r\n", 7},
        // A 429 that names no time (or none that can be read) means a minute.
        {"HTTP/1.1 429 Too Many Requests\r\n", 60},
        {"Retry-After: soon\r\n", 60},
        {"Retry-After: -5\r\n", 60},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.headers);
        EXPECT_EQ(SentryRetryAfterSeconds(c.headers, kNow), c.seconds);
    }
}

}  // namespace
}  // namespace rudevudid::delivery
