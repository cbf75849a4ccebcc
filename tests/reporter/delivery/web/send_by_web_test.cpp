// The send flow with its real web route: the report set is packed and delivered to servers
// started here, as a program carrying the reporter delivers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "reporter/delivery/send/send_test_fixture.h"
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
