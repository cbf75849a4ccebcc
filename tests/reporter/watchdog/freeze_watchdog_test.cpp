// The freeze watchdog in a real Qt program (offscreen) whose main thread hangs in a known loop:
// the report names the loop's function and line, and a healthy or unwatched program gets none.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "reporter/handling/log/log_file.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

using rudevudid::testing::ProcessResult;
using rudevudid::testing::RunProcess;
using rudevudid::testing::TempFolder;

struct FrozenRun {
    ProcessResult result;
    std::string logFile;
};

FrozenRun RunFrozen(const TempFolder& folder, const std::vector<std::string>& arguments) {
    FrozenRun run;
    run.result = RunProcess(FROZEN_PROGRAM, arguments, folder.Path(),
                            {{"XDG_DATA_HOME", folder.Path() + "data"},
                             {"QT_QPA_PLATFORM", "offscreen"},
                             {"DISPLAY", ""},
                             {"WAYLAND_DISPLAY", ""}},
                            120);
    run.logFile = folder.Path() + "data/RudevuDid/frozen_qt_program.rdl";
    return run;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The lines of the program's hanging loop, marked "// HANG" in its source.
std::set<int> HangLines() {
    std::ifstream source(FROZEN_SOURCE);
    std::set<int> lines;
    std::string line;
    for (int number = 1; std::getline(source, line); ++number) {
        if (line.find("// HANG") != std::string::npos) {
            lines.insert(number);
        }
    }
    return lines;
}

TEST(FreezeWatchdog, AHangingMainThreadIsReportedWhereItHangs) {
    TempFolder folder;
    const FrozenRun run = RunFrozen(folder, {"2500", "1"});
    // The program goes on after the report and ends normally.
    EXPECT_EQ(run.result.status, 0) << run.result.errors;
    EXPECT_EQ(run.result.output, "spun\n");

    const TLogFile log(run.logFile, true);
    ASSERT_GE(log.EntryCount(), 1) << run.result.errors;
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "EFrozenApplication");
    EXPECT_EQ(log.GetEntryItem("2.6", 0), "The application seems to be frozen.");

    // The main thread's own stack: the report's first thread is the main thread, and its
    // frames name the hanging function at a line of its loop.
    const std::string& report = run.result.errors;
    EXPECT_NE(report.find("[Main]"), std::string::npos);
    const std::regex frame(R"(\|frozen_qt_program\.cpp\s*\|\s*\|SpinInPrintQueue\s*\|(\d+)\[)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(report, match, frame)) << report;
    const std::set<int> loop = HangLines();
    ASSERT_EQ(loop.size(), 2u);
    EXPECT_TRUE(loop.contains(std::stoi(match[1]))) << match[0];
    // Its caller, main's event loop, is on the same stack.
    EXPECT_NE(report.find("|main "), std::string::npos);
}

TEST(FreezeWatchdog, TurnedOffAndOnAgainAWatchdogWatchesAnew) {
    TempFolder folder;
    const FrozenRun run = RunFrozen(folder, {"2500", "1", "off-on"});
    EXPECT_EQ(run.result.status, 0) << run.result.errors;
    const TLogFile log(run.logFile, true);
    ASSERT_GE(log.EntryCount(), 1) << run.result.errors;
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "EFrozenApplication");
}

TEST(FreezeWatchdog, AHangThatLastsOnIsReportedAgainAfterEachTimeOut) {
    TempFolder folder;
    const FrozenRun run = RunFrozen(folder, {"5000", "1"});
    EXPECT_EQ(run.result.status, 0) << run.result.errors;
    // Not once per probe: at most one report per second of the hang.
    const int reports = Occurrences(run.result.errors, "2.5 Type          : EFrozenApplication");
    EXPECT_GE(reports, 2) << run.result.errors;
    EXPECT_LE(reports, 5);
}

struct UnreportedCase {
    const char* name;
    std::vector<std::string> arguments;
};

TEST(FreezeWatchdog, NoReportWithoutAHangAsLongAsTheTimeOutOrWithTheWatchdogOff) {
    const UnreportedCase cases[] = {
        {"shorter than the time-out", {"1000", "4"}},
        {"no hang at all", {"0", "1"}},
        {"watchdog turned off at run time", {"2500", "1", "off"}},
        // A program without an event loop has nothing to probe.
        {"no event loop", {"2500", "1", "no-loop"}},
    };
    for (const UnreportedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const FrozenRun run = RunFrozen(folder, c.arguments);
        EXPECT_EQ(run.result.status, 0) << run.result.errors;
        EXPECT_EQ(run.result.output, "spun\n");
        EXPECT_EQ(run.result.errors.find("EFrozenApplication"), std::string::npos)
            << run.result.errors;
        EXPECT_EQ(TLogFile(run.logFile, true).EntryCount(), 0);
    }
}

}  // namespace
}  // namespace rudevudid::capture
