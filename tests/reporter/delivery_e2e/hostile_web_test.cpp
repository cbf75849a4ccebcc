// A program carrying the reporter fails while its report goes to a broken or hostile web server:
// one whose answer never ends, as fast as it goes or a byte at a time. The program must keep its
// memory, end within the delivery's time-outs with the failure said, and keep its report in the
// log.
#include <gtest/gtest.h>

#include <filesystem>

#include "reporter/delivery/web/web_test_servers.h"
#include "reporter/delivery_e2e/e2e_support.h"

namespace rudevudid::e2e {
namespace {

using delivery::testing::PythonServer;
using rudevudid::testing::ReadAll;

// The most a hostile server may add to what the program needs against a well-behaved one.
constexpr long kSpareKiB = 64 * 1024;

// The delivery's whole-exchange time-out for these runs, short enough for a test.
constexpr const char* kExchangeSeconds = "5";

struct HostileCase {
    const char* name;
    const char* webMethod;
    const char* path;     // in the receiver's folder that chooses its answer
    const char* warning;  // what the failed delivery says
};

class HostileWebServer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(receiver.port, 0) << ReadAll(folder.Path() + "server.log"); }

    rudevudid::testing::ProcessResult Deliver(FailingRun& run, const char* webMethod,
                                              const std::string& path) {
        return run.Run(
            {std::string("WebMethod=") + webMethod,
             "WebUrl=http://127.0.0.1:" + std::to_string(receiver.port) + path,
             "TrackerUserId=reporter", "TrackerPassword=s3cret", "DialogKind=0", "SendFlags=1"},
            "main", {{"RUDEVUDID_WEB_TIMEOUT", kExchangeSeconds}});
    }

    rudevudid::testing::TempFolder folder;
    PythonServer receiver{"receiver.py",
                          {"--store", (std::filesystem::create_directories(folder.Path() + "store"),
                                       folder.Path() + "store")},
                          folder.Path() + "server.log"};
};

TEST_F(HostileWebServer, AnAnswerThatNeverEndsCostsNoMemoryAndNoTimeBeyondItsBounds) {
    FailingRun normalRun;
    const auto normal = Deliver(normalRun, "1", "/reports/");
    ASSERT_EQ(normal.status, 1) << normal.errors;
    ASSERT_NE(normal.output.find("action 7 true"), std::string::npos) << normal.output;
    ASSERT_GT(normal.maxResidentKiB, 0);

    static constexpr HostileCase kCases[] = {
        {"endless upload answer", "1", "/endless/in",
         "HTTP error code: 12004 (The server's answer is larger than 8 MB.)"},
        {"endless tracker page", "4", "/endless/in", "Invalid login request."},
        {"endless header lines", "1", "/endless-headers/in",
         "HTTP error code: 12004 (The server's answer has more than 256 KB of status and header "
         "lines.)"},
        {"trickling upload answer", "1", "/trickle/in",
         "HTTP error code: 12002 (The request has timed out.)"},
        {"trickling tracker page", "4", "/trickle/in", "Invalid login request."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FailingRun run;
        const auto result = Deliver(run, c.webMethod, c.path);
        EXPECT_EQ(result.status, 1) << result.errors;
        EXPECT_NE(result.output.find("action 7 false"), std::string::npos) << result.output;
        EXPECT_NE(result.errors.find(c.warning), std::string::npos) << result.errors;
        EXPECT_LT(result.maxResidentKiB, normal.maxResidentKiB + kSpareKiB)
            << "normal run: " << normal.maxResidentKiB << " KiB";
        EXPECT_NE(ReadAll(run.LogFile()).find("Label printer jammed"), std::string::npos);
        EXPECT_EQ(run.LeftInTemp(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace rudevudid::e2e
