#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "reporter/delivery/web/web_fixture.h"
#include "reporter/delivery/web/web_test_servers.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

// What differs between the stand-in trackers.
struct Tracker {
    const char* kind;
    int webMethod;
    const char* assignTo;
    const char* extraId;
    const char* updateRequest;  // the request line of the counter update, as the log writes it
    int updatesBeforeCount;     // requests of that line a dialogue makes before the update
};

constexpr Tracker kTrackers[] = {
    {"bugzilla", 4, "dev@example.com", "", "POST process_bug.cgi", 0},
    {"fogbugz", 5, "Ana Souza", "42", "POST default.asp", 1},  // the log-in posts there too
    {"mantis", 6, "Ana Souza", "", "POST bug_update.php", 0},
};

constexpr const char* kSummary = "[v1.0.0.0 - 7]: 1A2B (EAccessViolation)";
constexpr const char* kWebUser = "web@lab";
constexpr const char* kWebPassword = "p@ss:w/rd";

class TrackerTest : public ::testing::TestWithParam<Tracker> {
  protected:
    // Seeds the tracker's bugs (JSON of the "bugs" object) and starts it.
    void Start(const std::string& bugs = "{}", const std::string& fail = "") {
        std::ofstream(state) << "{\"bugs\": " << bugs << ", \"fail\": \"" << fail << "\"}";
        server = std::make_unique<testing::PythonServer>(
            "trackers.py",
            std::vector<std::string>{"--kind", GetParam().kind, "--state", state, "--web-user",
                                     kWebUser, "--web-password", kWebPassword},
            log);
        ASSERT_NE(server->port, 0) << ReadAll(log);
        options.SetWebMethod(static_cast<uint8_t>(GetParam().webMethod));
        options.SetWebUrl(std::string("http://127.0.0.1/") + GetParam().kind + "/");
        options.SetWebPort(server->port);
        options.SetWebUserId(kWebUser);
        options.SetWebPassword(kWebPassword);
        options.SetTrackerUserId("reporter");
        options.SetTrackerPassword("s3cret");
        options.SetTrackerProject("Pharmacy");
        options.SetTrackerCategory("Crashes");
        options.SetTrackerAssignTo(GetParam().assignTo);
        options.SetTrackerExtraId(GetParam().extraId);
    }

    void TearDown() override {
        EXPECT_EQ(ReadAll(state + ".errors"), "") << "requests the stand-in refused";
    }

    WebDeliveryResult Deliver() {
        WebDeliveryRequest request;
        request.options = &options;
        request.files = {{archive, "BugReport.zip"}, {folder.Write("BugReport.txt", "r"), "r"}};
        request.version = "1.0.0.0";
        request.bugId = "1A2B";
        request.message = "Access violation at address 0000000000401000.";
        request.exceptionClass = "EAccessViolation";
        return DeliverByWeb(request, progress.Callback());
    }

    std::string State() const { return ReadAll(state); }
    int Requests(const std::string& line) const {
        const std::string requests = ReadAll(state + ".log");
        int count = 0;
        for (auto at = requests.find(line + "\n"); at != std::string::npos;
             at = requests.find(line + "\n", at + 1)) {
            count += at == 0 || requests[at - 1] == '\n';
        }
        return count;
    }

    static std::string ExistingBug(const std::string& summary, const std::string& status) {
        return "{\"12\": {\"summary\": \"" + summary + "\", \"description\": \"first seen\", " +
               "\"status\": \"" + status + "\", \"attachments\": []}}";
    }

    TempFolder folder;
    std::string state = folder.Path() + "tracker.json";
    std::string log = folder.Path() + "servers.log";
    std::string archiveBytes = testing::BinaryBytes(40000);
    std::string archive = folder.Write("BugReport.zip", archiveBytes);
    std::unique_ptr<testing::PythonServer> server;
    capture::TRurudoModuleOptions options = testing::MakeOptions();
    testing::ProgressLog progress;
};

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

TEST_P(TrackerTest, FilesANewBugWithTheArchiveAttached) {
    Start();
    const WebDeliveryResult result = Deliver();
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    EXPECT_EQ(result.code, 0);
    const std::string bugs = State();
    EXPECT_NE(bugs.find("\"summary\": \"[v1.0.0.0 - 1]: 1A2B (EAccessViolation)\""),
              std::string::npos)
        << bugs;
    EXPECT_NE(bugs.find("\"description\": \"Access violation at address 0000000000401000.\""),
              std::string::npos)
        << bugs;
    EXPECT_NE(bugs.find("\"BugReport.zip\",\n     \"" + Hex(archiveBytes) + "\""),
              std::string::npos);

    // The window went from connecting through logging in to disconnected.
    ASSERT_GE(progress.updates.size(), 5u);
    EXPECT_EQ(progress.updates[0].textIndex, 114);
    EXPECT_EQ(progress.updates[0].barPercent, 5);
    EXPECT_EQ(progress.updates[1].textIndex, 115);
    EXPECT_EQ(progress.updates[2].textIndex, 113);
    EXPECT_EQ(progress.updates[2].barPercent, 15);
    EXPECT_TRUE(progress.ShowedText(119));
    EXPECT_TRUE(progress.ShowedText(117));
    EXPECT_EQ(progress.updates.back().textIndex, 122);
    for (const auto& update : progress.updates) {
        EXPECT_LE(update.barPercent, 100);
    }
}

TEST_P(TrackerTest, CountsOneMoreOccurrenceOfAnExistingBug) {
    Start(ExistingBug(kSummary, "open"));
    const WebDeliveryResult result = Deliver();
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    EXPECT_NE(State().find("\"summary\": \"[v1.0.0.0 - 8]: 1A2B (EAccessViolation)\""),
              std::string::npos)
        << State();
    EXPECT_EQ(Requests(GetParam().updateRequest), GetParam().updatesBeforeCount + 1);
    EXPECT_TRUE(progress.ShowedText(120));

    // The same bug once more.
    EXPECT_EQ(Deliver().outcome, WebDeliveryOutcome::Delivered);
    EXPECT_NE(State().find("- 9]: 1A2B"), std::string::npos) << State();
}

TEST_P(TrackerTest, ACounterAt9999IsDeliveredWithoutARequest) {
    Start(ExistingBug("[v1.0.0.0 - 9999]: 1A2B (EAccessViolation)", "open"));
    const WebDeliveryResult result = Deliver();
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(Requests(GetParam().updateRequest), GetParam().updatesBeforeCount);
    EXPECT_NE(State().find("- 9999]"), std::string::npos);
}

TEST_P(TrackerTest, AClosedBugIsReportedAsClosedAndLeftAlone) {
    Start(ExistingBug(kSummary, "closed"));
    const WebDeliveryResult result = Deliver();
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::BugClosed);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.warningCode, capture::eeNone);
    EXPECT_EQ(Requests(GetParam().updateRequest), GetParam().updatesBeforeCount);
    EXPECT_NE(State().find(kSummary), std::string::npos);
    EXPECT_EQ(options.GetText(146),
              "These BUG is just closed.\r\nContact the program support to obtain an update.");
}

TEST_P(TrackerTest, AFailedLoginStopsAtTheFirstStep) {
    Start();
    options.SetTrackerPassword("wrong");
    const WebDeliveryResult result = Deliver();
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(result.code, 3);
    EXPECT_EQ(result.warningCode, capture::eeWebTrakerError);
    EXPECT_EQ(result.message, "Invalid login request.");
    EXPECT_EQ(State().find("\"summary\""), std::string::npos);
}

TEST_P(TrackerTest, EachFailingStepGivesItsCode) {
    struct Case {
        const char* fail;
        bool existingBug;
        int code;
        const char* message;
    };
    static constexpr Case kCases[] = {
        {"search", false, 5, "Invalid search request."},
        {"insert", false, 6, "Invalid insert request."},
        {"modify", true, 7, "Invalid modify request."},
        {"project", false, 4, "Invalid selection request."},
    };
    for (const auto& c : kCases) {
        if (std::string(c.fail) == "project" && GetParam().webMethod == 5) {
            continue;  // this tracker has no project step
        }
        SCOPED_TRACE(c.fail);
        Start(c.existingBug ? ExistingBug(kSummary, "open") : "{}", c.fail);
        const WebDeliveryResult result = Deliver();
        EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
        server.reset();
    }
}

TEST_P(TrackerTest, AnUnreachableTrackerFailsAtTheLogIn) {
    Start();
    options.SetWebPort(testing::FreePort());
    const WebDeliveryResult result = Deliver();
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(result.code, 3);  // the log-in is the first request to fail
    EXPECT_EQ(result.message, "Invalid login request.");
}

TEST_P(TrackerTest, FilesTheBugAtAnAddressWrittenWithItsPort) {
    Start();
    // The log-in of the options wins over one written in the address; the stand-in checks it.
    options.SetWebUrl("http://someone:else@127.0.0.1:" + std::to_string(server->port) + "/" +
                      GetParam().kind + "/");
    options.SetWebPort(0);
    const WebDeliveryResult result = Deliver();
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    EXPECT_NE(State().find("[v1.0.0.0 - 1]: 1A2B"), std::string::npos) << State();
}

TEST_P(TrackerTest, AnAddressThatNamesNoServerIsRefusedWithoutARequest) {
    Start();
    for (const char* url : {"http://8080/tracker/", "http://tracker host/", "http:///tracker/"}) {
        SCOPED_TRACE(url);
        options.SetWebUrl(url);
        options.SetWebPort(0);
        const WebDeliveryResult result = Deliver();
        EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
        EXPECT_EQ(result.code, 12005);
        EXPECT_EQ(result.warningCode, capture::eeWebTrakerError);
        EXPECT_EQ(result.message, "The URL is invalid.");
    }
    EXPECT_EQ(ReadAll(state + ".log"), "");
}

INSTANTIATE_TEST_SUITE_P(Trackers, TrackerTest, ::testing::ValuesIn(kTrackers),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace rudevudid::delivery
