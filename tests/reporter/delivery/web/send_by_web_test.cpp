// The send flow with its real web route: the report set is packed and delivered to servers
// started here, as a program carrying the reporter delivers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "reporter/delivery/send/send_test_fixture.h"
#include "reporter/delivery/sentry/envelope_reader.h"
#include "reporter/delivery/web/web_fixture.h"
#include "reporter/delivery/web/web_test_servers.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;

class SendToWebServers : public testing::SendFlowTest {
  protected:
    SendToWebServers() {
        options.SetSendFlags(capture::kSendShowProgress);
        request.version = "1.0.0.0";
        request.bugId = "1A2B";
        request.message = "Access violation at address 0000000000401000.";
        request.exceptionClass = "EAccessViolation";
    }

    bool Showed(const std::string& text) const {
        return std::find(presenter.calls.begin(), presenter.calls.end(), "text " + text) !=
               presenter.calls.end();
    }

    std::string log = folder.Path() + "servers.log";
};

TEST_F(SendToWebServers, HttpUploadCarriesTheArchiveOfTheReportSet) {
    const std::string store = testing::MakeFolder(folder.Path() + "store/");
    testing::PythonServer receiver("receiver.py", {"--store", store}, log);
    ASSERT_NE(receiver.port, 0) << ReadAll(log);
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/reports");
    options.SetWebPort(receiver.port);

    EXPECT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    const std::string body = ReadAll(store + "1.body");
    EXPECT_NE(body.find("name=\"rd_upload_file_0\"; filename=\""), std::string::npos) << body;
    EXPECT_NE(body.find("\r\n\r\nPK\x03\x04"), std::string::npos);
    EXPECT_TRUE(Showed("Connecting with server..."));
    EXPECT_TRUE(Showed("Sending message..."));
    ASSERT_FALSE(presenter.bars.empty());
    EXPECT_EQ(presenter.bars.back(), 100);
    EXPECT_TRUE(LeftInTemp().empty());
}

TEST_F(SendToWebServers, AFailedUploadIsRecordedWithItsText) {
    const std::string store = testing::MakeFolder(folder.Path() + "store/");
    testing::PythonServer receiver("receiver.py", {"--store", store}, log);
    ASSERT_NE(receiver.port, 0) << ReadAll(log);
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/x/status404");
    options.SetWebPort(receiver.port);

    EXPECT_FALSE(SendReportNow(request, presenter).delivered);
    EXPECT_EQ(capture::LastWarning().code, capture::eeWebHTTPError);
    EXPECT_NE(capture::LastWarning().message.find("HTTP error code: 404 (Not Found)"),
              std::string::npos)
        << capture::LastWarning().message;
}

TEST_F(SendToWebServers, FtpStoresTheReportSet) {
    const std::string home = testing::MakeFolder(folder.Path() + "home/");
    testing::PythonServer ftp("ftp_server.py",
                              {"--home", home, "--user", "ana", "--password", "p@ss:w/rd"}, log);
    ASSERT_NE(ftp.port, 0) << ReadAll(log);
    options.SetWebMethod(3);
    options.SetWebUrl("ftp://127.0.0.1/");
    options.SetWebPort(ftp.port);
    options.SetWebUserId("ana");
    options.SetWebPassword("p@ss:w/rd");

    EXPECT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    int archives = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home)) {
        archives += ReadAll(entry.path()).rfind("PK\x03\x04", 0) == 0;
    }
    EXPECT_EQ(archives, 1);
}

class SendToSentry : public SendToWebServers {
  protected:
    void SetUp() override {
        ASSERT_NE(receiver.port, 0) << ReadAll(log);
        options.SetWebMethod(7);
    }
    void UseDsn(const std::string& folderOfAnswer) {
        options.SetWebUrl("http://0123abcd@127.0.0.1:" + std::to_string(receiver.port) + "/" +
                          folderOfAnswer + "/1");
    }
    int Stored() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(store)) {
            count += entry.path().extension() == ".head";
        }
        return count;
    }
    // The attachments' names in the n-th envelope, in their order.
    std::vector<std::string> AttachmentsOf(int n) const {
        const auto envelope = testing::ReadEnvelope(ReadAll(store + std::to_string(n) + ".body"));
        EXPECT_EQ(envelope.error, "");
        std::vector<std::string> names;
        for (const auto& item : envelope.items) {
            if (item.header["type"] == "attachment") {
                names.push_back(item.header["filename"]);
            }
        }
        return names;
    }

    std::string store = testing::MakeFolder(folder.Path() + "store/");
    testing::PythonServer receiver{"receiver.py", {"--store", store}, log};
};

TEST_F(SendToSentry, TheReportGoesAsAnEventWithItsFilesAndTheArchiveWhenTheOptionsAddFiles) {
    UseDsn("project");
    EXPECT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    EXPECT_EQ(AttachmentsOf(1), std::vector<std::string>{"prog.rdl"});
    EXPECT_TRUE(Showed("Sending message..."));

    options.SetAttachedFiles(folder.Write("station.ini", "[station]\r\n"));
    EXPECT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    EXPECT_EQ(AttachmentsOf(2), (std::vector<std::string>{"prog.rdl", "BugReport.zip"}));
    EXPECT_TRUE(LeftInTemp().empty());
}

TEST_F(SendToSentry, TheNextTryWaitsAsLongAsTheRateLimitAsks) {
    // The stand-in refuses again a try that comes before the second it asked for.
    UseDsn("rate-limited-once");
    retries = 1;
    EXPECT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    EXPECT_EQ(Stored(), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "error 7"), 1);
}

TEST_F(SendToSentry, ARefusalFailsWithTheServicesReasonAndKeepsTheArchive) {
    UseDsn("too-large");
    options.SetBehaviourFlags(kBehaviourKeepFailedArchive);
    const SendOutcome outcome = SendReportNow(request, presenter);
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(capture::LastWarning().code, capture::eeWebHTTPError);
    EXPECT_EQ(capture::LastWarning().message,
              "[Web] Sentry error code: 413 (envelope exceeded size limits)");
    EXPECT_TRUE(std::filesystem::exists(outcome.keptArchive)) << outcome.keptArchive;
    EXPECT_EQ(std::count(events.begin(), events.end(), "error 7"), 1);
}

std::string TrackerName(const ::testing::TestParamInfo<int>& info) {
    static constexpr const char* kNames[] = {"bugzilla", "fogbugz", "mantis"};
    return kNames[info.param - 4];
}

class SendToTrackers : public SendToWebServers, public ::testing::WithParamInterface<int> {};

TEST_P(SendToTrackers, FilesTheBugThenCountsItAgain) {
    const std::string kind = TrackerName({GetParam(), 0});
    const std::string state = folder.Path() + "tracker.json";
    std::ofstream(state) << R"({"bugs": {}, "fail": ""})";
    testing::PythonServer tracker("trackers.py", {"--kind", kind, "--state", state}, log);
    ASSERT_NE(tracker.port, 0) << ReadAll(log);
    options.SetWebMethod(static_cast<uint8_t>(GetParam()));
    options.SetWebUrl("http://127.0.0.1/" + kind);
    options.SetWebPort(tracker.port);
    options.SetTrackerUserId("reporter");
    options.SetTrackerPassword("s3cret");
    options.SetTrackerProject("Pharmacy");
    options.SetTrackerCategory("Crashes");
    options.SetTrackerAssignTo(kind == "bugzilla" ? "dev@example.com" : "Ana Souza");
    options.SetTrackerExtraId(kind == "fogbugz" ? "42" : "");

    EXPECT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    EXPECT_NE(ReadAll(state).find("[v1.0.0.0 - 1]: 1A2B (EAccessViolation)"), std::string::npos)
        << ReadAll(state);
    EXPECT_NE(ReadAll(state).find("\"504b0304"), std::string::npos);  // the archive attached
    EXPECT_TRUE(Showed("Login..."));
    EXPECT_TRUE(Showed("Disconnected."));

    EXPECT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    EXPECT_NE(ReadAll(state).find("[v1.0.0.0 - 2]: 1A2B (EAccessViolation)"), std::string::npos)
        << ReadAll(state);
    EXPECT_EQ(ReadAll(state + ".errors"), "");
}

INSTANTIATE_TEST_SUITE_P(Trackers, SendToTrackers, ::testing::Values(4, 5, 6), TrackerName);

}  // namespace
}  // namespace rudevudid::delivery
