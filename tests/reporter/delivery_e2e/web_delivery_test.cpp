// A program carrying the reporter fails, and its report reaches a real server: as an upload to a
// receiver over HTTP and HTTPS, as files stored on an FTP server, and as a bug filed in each
// stand-in tracker (which keeps its log-on in a session cookie), then counted there when it comes
// back. The servers' addresses are written as people write them, with the port after the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "reporter/delivery/web/web_test_servers.h"
#include "reporter/delivery_e2e/e2e_support.h"

namespace rudevudid::e2e {
namespace {

using delivery::testing::PythonServer;
using rudevudid::testing::ReadAll;

// The report file inside an archive; empty when the archive does not hold it.
std::string ReportIn(const std::string& archive, const FailingRun& run) {
    const auto entries = ArchiveEntries(archive, run.folder.Path());
    const auto report = entries.find("counter.rdl");
    return report == entries.end() ? "" : report->second;
}

struct ReceiverCase {
    const char* name;
    bool secure;
};

class WebReceiver : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(WebReceiver, GetsTheArchiveWithTheReportFile) {
    const ReceiverCase& c = GetParam();
    FailingRun run;
    const std::string folder = run.folder.Path();
    const std::string store = folder + "store/";
    std::filesystem::create_directories(store);
    std::vector<std::string> arguments{"--store", store};
    std::map<std::string, std::string> environment;
    if (c.secure) {
        ASSERT_TRUE(delivery::testing::MakeCertificates(folder)) << ReadAll(folder + "server.log");
        arguments.insert(arguments.end(),
                         {"--cert", folder + "server.crt", "--key", folder + "server.key"});
        environment["RUDEVUDID_CA_FILE"] = folder + "ca.crt";
    }
    PythonServer receiver("receiver.py", arguments, folder + "server.log");
    ASSERT_NE(receiver.port, 0) << ReadAll(folder + "server.log");

    const std::string scheme = c.secure ? "https" : "http";
    const auto result =
        run.Run({c.secure ? "WebMethod=2" : "WebMethod=1",
                 "WebUrl=" + scheme + "://127.0.0.1:" + std::to_string(receiver.port) + "/reports/",
                 "DialogKind=0", "SendFlags=1"},
                "main", environment);

    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_NE(result.output.find("action 6 true\naction 7 true\n"), std::string::npos)
        << result.output;
    const std::string head = ReadAll(store + "1.head");
    EXPECT_EQ(head.rfind("POST /reports\n", 0), 0u) << head << result.errors;
    // Web delivery always carries the report file, packed into the archive.
    const std::string body = ReadAll(store + "1.body");
    const std::size_t archive = body.find("\r\n\r\nPK\x03\x04");
    ASSERT_NE(archive, std::string::npos) << result.errors;
    const std::size_t end = body.find("\r\n--", archive + 4);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(
        ReportIn(body.substr(archive + 4, end - archive - 4), run).find("Label printer jammed."),
        std::string::npos);
    EXPECT_EQ(run.LeftInTemp(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Schemes, WebReceiver,
                         ::testing::Values(ReceiverCase{"http", false},
                                           ReceiverCase{"https", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FtpRun {
    rudevudid::testing::ProcessResult result;
    std::vector<std::string> archives;  // what the server stored
};

// Runs the program failing in its main thread, its report delivered to an FTP server.
FtpRun FailDeliveringByFtp(FailingRun& run, std::map<std::string, std::string> environment = {}) {
    const std::string folder = run.folder.Path();
    const std::string home = folder + "home/";
    std::filesystem::create_directories(home);
    PythonServer ftp("ftp_server.py", {"--home", home, "--user", "ana", "--password", "p@ss:w/rd"},
                     folder + "server.log");
    FtpRun delivered;
    if (ftp.port == 0) {
        ADD_FAILURE() << ReadAll(folder + "server.log");
        return delivered;
    }
    delivered.result =
        run.Run({"WebMethod=3", "WebUrl=ftp://127.0.0.1:" + std::to_string(ftp.port) + "/",
                 "WebUserId=ana", "WebPassword=p@ss:w/rd", "DialogKind=0"},
                "main", std::move(environment));
    for (const auto& entry : std::filesystem::directory_iterator(home)) {
        const std::string bytes = ReadAll(entry.path());
        if (bytes.rfind("PK\x03\x04", 0) == 0) {
            delivered.archives.push_back(bytes);
        }
    }
    return delivered;
}

TEST(WebDelivery, TheFtpServerStoresTheArchiveWithTheReportFile) {
    FailingRun run;
    const FtpRun ftp = FailDeliveringByFtp(run);
    EXPECT_EQ(ftp.result.status, 1) << ftp.result.errors;
    ASSERT_EQ(ftp.archives.size(), 1u) << ftp.result.errors;
    EXPECT_NE(ReportIn(ftp.archives[0], run).find("Label printer jammed."), std::string::npos);
}

// A program's listener attaches a file through the public header: it travels beside the report.
TEST(WebDelivery, AFileThatAListenerAttachesTravelsInTheArchive) {
    FailingRun run;
    const std::string station = run.folder.Write("station.ini", "[station]\r\ncode=01\r\n");
    const FtpRun ftp = FailDeliveringByFtp(run, {{"FAIL_AND_REPORT_ATTACH", station}});
    ASSERT_EQ(ftp.archives.size(), 1u) << ftp.result.errors;
    const auto entries = ArchiveEntries(ftp.archives[0], run.folder.Path());
    const auto attached = entries.find("station.ini");
    ASSERT_NE(attached, entries.end()) << ftp.result.errors;
    EXPECT_EQ(attached->second, "[station]\r\ncode=01\r\n");
    EXPECT_EQ(entries.count("counter.rdl"), 1u);
}

struct TrackerCase {
    const char* kind;
    int webMethod;
    const char* assignTo;
    const char* extraId;
};

class Tracker : public ::testing::TestWithParam<TrackerCase> {};

// The files below `folder` that hold one of `texts`.
std::vector<std::string> FilesHolding(const std::string& folder,
                                      const std::vector<std::string>& texts) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string content = entry.is_regular_file() ? ReadAll(entry.path()) : "";
        for (const std::string& text : texts) {
            if (content.find(text) != std::string::npos) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_P(Tracker, FilesTheBugAndCountsItWhenItComesBack) {
    const TrackerCase& c = GetParam();
    rudevudid::testing::TempFolder folder;
    const std::string state = folder.Path() + "tracker.json";
    std::ofstream(state) << R"({"bugs": {}, "fail": ""})";
    PythonServer tracker("trackers.py", {"--kind", c.kind, "--state", state},
                         folder.Path() + "server.log");
    ASSERT_NE(tracker.port, 0) << ReadAll(folder.Path() + "server.log");
    const std::vector<std::string> options = {
        "WebMethod=" + std::to_string(c.webMethod),
        "WebUrl=http://127.0.0.1:" + std::to_string(tracker.port) + "/" + c.kind,
        "TrackerUserId=reporter",
        "TrackerPassword=s3cret",
        "TrackerProject=Pharmacy",
        "TrackerCategory=Crashes",
        std::string("TrackerAssignTo=") + c.assignTo,
        std::string("TrackerExtraId=") + c.extraId,
        "DialogKind=0"};

    static constexpr const char* kCounts[] = {" - 1]: ", " - 2]: "};
    for (const char* count : kCounts) {
        SCOPED_TRACE(count);
        FailingRun run;
        const auto result = run.Run(options, "main");
        EXPECT_EQ(result.status, 1) << result.errors;
        const std::string bugs = ReadAll(state);
        EXPECT_NE(bugs.find(count), std::string::npos) << bugs << result.errors;
        EXPECT_NE(bugs.find(" (std::runtime_error)"), std::string::npos) << bugs;
        // The tracker's session lived in the program's memory only: not in its folder (its log,
        // its temporary files), nor in what it said.
        const std::vector<std::string> sessions = Lines(ReadAll(state + ".sessions"));
        ASSERT_FALSE(sessions.empty());
        EXPECT_EQ(FilesHolding(run.folder.Path(), sessions), std::vector<std::string>{});
        for (const std::string& session : sessions) {
            EXPECT_EQ((result.output + result.errors).find(session), std::string::npos);
        }
    }
    EXPECT_NE(ReadAll(state).find("\"504b0304"), std::string::npos);  // the archive attached
    EXPECT_EQ(ReadAll(state + ".errors"), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Tracker,
                         ::testing::Values(TrackerCase{"bugzilla", 4, "dev@example.com", ""},
                                           TrackerCase{"fogbugz", 5, "Ana Souza", "42"},
                                           TrackerCase{"mantis", 6, "Ana Souza", ""}),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace rudevudid::e2e
