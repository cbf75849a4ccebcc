// A program carrying the reporter fails, and its report reaches a Sentry-compatible service as
// an event: sentry-testkit's local server reads each envelope with its own parser, and the
// test compares the event it made of it with the report in the program's log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "reporter/delivery/web/web_test_servers.h"
#include "reporter/delivery_e2e/e2e_support.h"
#include "reporter/support/x_server.h"

namespace rudevudid::e2e {
namespace {

using delivery::testing::ServerProcess;
using nlohmann::json;
using rudevudid::testing::ReadAll;

// The service for project 1, on a free port of 127.0.0.1; its events as it read them.
class SentryService {
  public:
    // Starts the receiver under node on a free port and waits for it to print that port as its
    // first line. Only then is `dsn` set; on any failure it stays empty, and each test stops on
    // that first.
    explicit SentryService(const std::string& folder)
        : events(folder + "events.jsonl"), log(folder + "sentry.log") {
        // With sentry-testkit missing, the constructor returns with no process and an empty `dsn`.
        if (!std::filesystem::exists(SENTRY_TESTKIT_MODULES "/sentry-testkit/package.json")) {
            ADD_FAILURE() << "sentry-testkit is not installed in " SENTRY_TESTKIT_MODULES
                             ": run the test reporter_delivery_e2e_sentry_testkit_setup first";
            return;
        }
        const std::string port = std::to_string(delivery::testing::FreePort());
        process = std::make_unique<ServerProcess>(
            std::vector<std::string>{NODE_PROGRAM, SENTRY_RECEIVER, SENTRY_TESTKIT_MODULES, port,
                                     "1", events},
            log);
        // A first line that differs from the port given, or none at all, counts as a failed start,
        // and the service log is shown.
        if (process->FirstLine() == port) {
            dsn = "http://0123abcd@127.0.0.1:" + port + "/1";
        } else {
            ADD_FAILURE() << "the service did not start: " << ReadAll(log);
        }
    }

    // The events read so far, waiting up to a minute for `count` of them: the service writes
    // them a moment after it answered.
    std::vector<json> Events(std::size_t count) const {
        std::vector<json> read;
        // Each of up to 600 tries, 100 ms apart (a minute in all), rereads the whole file from its
        // start, so `read` holds every event so far, not only new ones. It returns as soon as
        // `count` are there, or else whatever was read, possibly fewer, for the caller's size
        // check to report.
        for (int i = 0; i < 600; ++i) {
            read.clear();
            std::istringstream lines(ReadAll(events));
            for (std::string line; std::getline(lines, line);) {
                // json::parse throws on a line that is not complete JSON, so each line of the file
                // must be one whole event.
                read.push_back(json::parse(line));
            }
            if (read.size() >= count) {
                break;
            }
            ::usleep(100000);
        }
        return read;
    }

    std::string dsn;

  private:
    std::string events;
    std::string log;
    std::unique_ptr<ServerProcess> process;
};

// The cells of a table row "|a|b|c|", trimmed.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    // substr(1) drops the leading '|', and the trailing '|' ends the last cell without adding an
    // empty one: "|0040|prog| a |" gives "0040", "prog", "a".
    std::istringstream stream(row.substr(1));
    for (std::string cell; std::getline(stream, cell, '|');) {
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        // Only spaces are trimmed; a cell of spaces alone has no first non-space and becomes "".
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

// What the test compares of a report in the log with its event.
struct LoggedReport {
    std::string bugId;
    // The test reads cells 0, 2, 4 and 5.
    std::vector<std::string> firstRow;  // address, module, unit, class, procedure, line
    int threads = 0;
    int modules = 0;
};

// Walks the log line by line, keeping the last section header seen. It counts thread headers under
// Call Stack, takes the first "|0" row after the first thread header, and counts "|0" rows under
// Modules. The Processes header ends the Modules section, so its rows are not counted as modules.
LoggedReport ReadReport(const std::string& text) {
    LoggedReport report;
    std::istringstream lines(text);
    std::string section;
    bool firstRowNext = false;
    for (std::string line; std::getline(lines, line);) {
        // The log's lines end in CRLF; without this the bug ID and the last cell would keep a '\r'
        // and never equal the event's values.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // rfind with position 0 is a starts-with test; the ID is the text after the first ": ".
        if (line.rfind("  2.7 ID", 0) == 0) {
            report.bugId = line.substr(line.find(": ") + 2);
        }
        if (line.rfind("Call Stack Information:", 0) == 0 ||
            line.rfind("Modules Information:", 0) == 0 ||
            line.rfind("Processes Information:", 0) == 0) {
            section = line;
        }
        const bool stacks = section.rfind("Call Stack", 0) == 0;
        if (stacks && line.find("Thread: ID=") != std::string::npos) {
            ++report.threads;
            // Later thread headers set this false, so `firstRow` always comes from the first
            // thread's stack, even if that stack showed no row.
            firstRowNext = report.threads == 1;
        } else if (stacks && firstRowNext && line.rfind("|0", 0) == 0) {
            report.firstRow = Cells(line);
            firstRowNext = false;
        } else if (section.rfind("Modules", 0) == 0 && line.rfind("|0", 0) == 0) {
            ++report.modules;
        }
    }
    return report;
}

// "0x" and the address without its leading zeros, as the event writes it.
std::string EventAddress(const std::string& reportAddress) {
    // Leading zeros go, and hex letters are lowered: "0000000000401A2F" becomes "0x401a2f".
    std::string digits = reportAddress.substr(reportAddress.find_first_not_of('0'));
    for (char& c : digits) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "0x" + digits;
}

class SentryDelivery : public ::testing::Test {
  protected:
    std::vector<std::string> Options() const {
        return {"WebMethod=7", "WebUrl=" + service.dsn, "DialogKind=0"};
    }

    rudevudid::testing::TempFolder folder;
    // `folder` is declared before `service`, so it is built first and its path exists when the
    // service writes there.
    SentryService service{folder.Path()};
};

TEST_F(SentryDelivery, TheEventHoldsTheReportsExceptionStackThreadsModulesAndFiles) {
    ASSERT_FALSE(service.dsn.empty());
    FailingRun run;
    auto options = Options();
    options.push_back("AttachedFiles=" + run.folder.Write("station.ini", "[station]\r\n"));
    const auto result = run.Run(options, "main");

    EXPECT_EQ(result.status, 1) << result.errors;
    // Waits for the one event this run should send.
    const auto events = service.Events(1);
    ASSERT_EQ(events.size(), 1u) << result.errors;
    // Each event read holds the event itself under "event" and its attachments under
    // "attachments".
    const json& event = events[0]["event"];
    const LoggedReport report = ReadReport(ReadAll(run.LogFile()));
    // Six cells are needed before the indexing below.
    ASSERT_EQ(report.firstRow.size(), 6u) << ReadAll(run.LogFile());

    // The last of the exception values is the one compared with the report.
    const json& exception = event["exception"]["values"].back();
    EXPECT_EQ(exception["type"], "std::runtime_error");
    EXPECT_EQ(exception["value"], "Label printer jammed.");
    // The failing frame comes last, and is the report's first row.
    const json& failing = exception["stacktrace"]["frames"].back();
    EXPECT_EQ(failing["function"], report.firstRow[4]);
    EXPECT_EQ(failing["function"], "PrintLabel");
    EXPECT_EQ(failing["filename"], report.firstRow[2]);
    // The line is compared as text, up to any '[' in the cell: "57[2]" gives "57", and a cell
    // without '[' is taken whole.
    EXPECT_EQ(std::to_string(failing["lineno"].get<int>()),
              report.firstRow[5].substr(0, report.firstRow[5].find('[')));
    EXPECT_EQ(failing["instruction_addr"], EventAddress(report.firstRow[0]));
    EXPECT_EQ(event["threads"]["values"].size(), static_cast<std::size_t>(report.threads));
    EXPECT_EQ(event["debug_meta"]["images"].size(), static_cast<std::size_t>(report.modules));
    bool programImage = false;
    for (const json& image : event["debug_meta"]["images"]) {
        const std::string file = image["code_file"];
        // The 16 characters are "/fail_and_report", and something must come before them. When more
        // than one image matches, the last one decides.
        if (file.size() > 16 && file.substr(file.size() - 16) == "/fail_and_report") {
            programImage = image.contains("debug_id") && image.contains("code_id");
        }
    }
    EXPECT_TRUE(programImage) << event["debug_meta"].dump();
    EXPECT_EQ(event["fingerprint"], json::array({report.bugId}));

    // Keyed by file name, so of two attachments with one name only the last is kept.
    std::map<std::string, json> attachments;
    for (const json& attachment : events[0]["attachments"]) {
        attachments[attachment["filename"]] = attachment;
    }
    ASSERT_EQ(attachments.count("counter.rdl"), 1u) << events[0]["attachments"].dump();
    EXPECT_EQ(attachments["counter.rdl"]["contentType"], "text/plain");
    EXPECT_NE(attachments["counter.rdl"]["text"].get<std::string>().find("Label printer jammed."),
              std::string::npos);
    ASSERT_EQ(attachments.count("BugReport.zip"), 1u) << events[0]["attachments"].dump();
    // The archive is checked only for having bytes; its entries are not read here.
    EXPECT_GT(attachments["BugReport.zip"]["size"].get<int>(), 0);
    EXPECT_EQ(run.LeftInTemp(), std::vector<std::string>{});
}

TEST_F(SentryDelivery, UnderXTheScreenshotGoesAsAnImage) {
    ASSERT_FALSE(service.dsn.empty());
    rudevudid::testing::XServer display;
    FailingRun run;
    auto options = Options();
    options.push_back("SendFlags=" + std::to_string(0x0010));
    const auto result = run.Run(options, "main",
                                {{"DISPLAY", display.Display()},
                                 {"QT_QPA_PLATFORM", ""},
                                 {"RUDEVUDID_UI", "/nonexistent/rudevudid-ui"}});

    EXPECT_EQ(result.status, 1) << result.errors;
    const auto events = service.Events(1);
    ASSERT_EQ(events.size(), 1u) << result.errors;
    std::vector<std::string> names;
    for (const json& attachment : events[0]["attachments"]) {
        names.push_back(attachment["filename"]);
        if (attachment["filename"] == "Screenshot.png") {
            EXPECT_EQ(attachment["contentType"], "image/png");
            EXPECT_GT(attachment["size"].get<int>(), 0);
        }
    }
    // Exactly these two names, in this order: unlike the first test, no BugReport.zip is sent
    // here.
    EXPECT_EQ(names, (std::vector<std::string>{"counter.rdl", "Screenshot.png"}));
}

TEST_F(SentryDelivery, AFailureThatEndsTheProgramIsFatalAndOneItSurvivesIsNot) {
    ASSERT_FALSE(service.dsn.empty());
    struct Case {
        const char* what;
        int status;
        const char* level;
        const char* mechanism;
    };
    static constexpr Case kCases[] = {
        {"main", 1, "fatal", "cplusplus"},
        {"worker", 0, "error", "cplusplus"},
        {"segv", 1, "fatal", "signalhandler"},
    };
    // One service serves every case, so events pile up; each case waits for one more than before
    // and checks the newest with back().
    std::size_t received = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FailingRun run;
        // A fault ends the program with the terminate operation: an end, not a restart that
        // would fail again.
        auto options = Options();
        options.push_back("TerminateOperation=1");
        const auto result = run.Run(options, c.what);
        EXPECT_EQ(result.status, c.status) << result.errors;
        const auto events = service.Events(++received);
        ASSERT_EQ(events.size(), received) << result.errors;
        const json& event = events.back()["event"];
        EXPECT_EQ(event["level"], c.level);
        const json& mechanism = event["exception"]["values"].back()["mechanism"];
        EXPECT_EQ(mechanism["type"], c.mechanism);
        // No case counts as handled, not even the worker failure the program survives.
        EXPECT_EQ(mechanism["handled"], false) << mechanism.dump();
    }
}

TEST_F(SentryDelivery, EachFailureIsOneEventGroupedByTheBugIdentifier) {
    ASSERT_FALSE(service.dsn.empty());
    // Two programs with logs of their own: neither report is a duplicate of one already logged.
    FailingRun first;
    // Two runs, each with its own folder and log, so each logs the failure as new and sends it.
    FailingRun second;
    EXPECT_EQ(first.Run(Options(), "main").status, 1);
    EXPECT_EQ(second.Run(Options(), "main").status, 1);

    const auto events = service.Events(2);
    ASSERT_EQ(events.size(), 2u);
    const std::string bugId = ReadReport(ReadAll(first.LogFile())).bugId;
    // The same failure gives the same bug ID in both logs, which is what groups the two events.
    EXPECT_EQ(ReadReport(ReadAll(second.LogFile())).bugId, bugId);
    for (const json& received : events) {
        EXPECT_EQ(received["event"]["fingerprint"], json::array({bugId}));
        EXPECT_EQ(received["event"]["tags"]["bug_id"], bugId);
    }
    // Two distinct event IDs: two events, not one sent twice.
    EXPECT_NE(events[0]["event"]["event_id"], events[1]["event"]["event_id"]);
}

TEST_F(SentryDelivery, ARefusedReportStaysInTheLogAndTheOutcomeSaysWhy) {
    ASSERT_FALSE(service.dsn.empty());
    // The Sentry service only has to have started; the refusals come from this receiver.
    const std::string store = folder.Path() + "store/";
    std::filesystem::create_directories(store);
    delivery::testing::PythonServer receiver("receiver.py", {"--store", store},
                                             folder.Path() + "server.log");
    ASSERT_NE(receiver.port, 0) << ReadAll(folder.Path() + "server.log");
    struct Case {
        const char* folderOfAnswer;
        const char* outcome;
    };
    static constexpr Case kCases[] = {
        {"too-large", "Sentry error code: 413 (envelope exceeded size limits)"},
        {"rate-limited", "Sentry error code: 429 (Too Many Requests - retry after "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.folderOfAnswer);
        FailingRun run;
        const auto result =
            run.Run({"WebMethod=7",
                     "WebUrl=http://0123abcd@127.0.0.1:" + std::to_string(receiver.port) + "/" +
                         c.folderOfAnswer + "/1",
                     "DialogKind=0", "SendFlags=1"},
                    "main");
        EXPECT_EQ(result.status, 1) << result.errors;
        EXPECT_NE(result.errors.find(c.outcome), std::string::npos) << result.errors;
        // Though the service refused it, the report is still found in the program's log.
        EXPECT_NE(ReadAll(run.LogFile()).find("Label printer jammed."), std::string::npos);
    }
}

}  // namespace
}  // namespace rudevudid::e2e
