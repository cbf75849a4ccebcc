// The reporter in a real program: every way into it, run as a process of its own, judged by
// what the program leaves behind: its output, its exit status and its log.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "reporter/handling/log/log_file.h"
#include "reporter/handling/report/module_version.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

using rudevudid::testing::ProcessResult;
using rudevudid::testing::RunProcess;
using rudevudid::testing::TempFolder;

struct ProbeRun {
    ProcessResult result;
    std::string logFile;
};

// Runs the probe without a display, its log in a folder of its own.
ProbeRun RunProbe(const TempFolder& folder, const std::string& scenario) {
    ProbeRun run;
    run.result = RunProcess(PROBE_PROGRAM, {scenario}, folder.Path(),
                            {{"XDG_DATA_HOME", folder.Path() + "data"},
                             {"DISPLAY", ""},
                             {"WAYLAND_DISPLAY", ""},
                             {"_RudevuDidRestarts", ""}});
    run.logFile = folder.Path() + "data/RudevuDid/reporter_live_probe.rdl";
    return run;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct ReportedCase {
    const char* scenario;
    int status;
    const char* type;
    const char* message;
    const char* procedure;  // a procedure the report's call stacks must name
    const char* output;     // what the program itself printed, empty for nothing
};

constexpr ReportedCase kReportedCases[] = {
    {"uncaught-main", 1, "std::runtime_error", "Printer on fire.", "FeedPaper", ""},
    {"uncaught-thread", 0, "std::runtime_error", "Worker lost its paper.", "PrintOrder",
     "main goes on"},
    {"noexcept", 1, "std::runtime_error", "Broken promise.", "PrintWithoutFailing", ""},
    // The other running thread's stack is traced too.
    {"beside-worker", 1, "std::runtime_error", "Failed beside a worker.", "WaitForever", ""},
    {"caught-reported", 0, "std::runtime_error", "Caught and reported.", "PrintOrder",
     "after handler"},
    {"segv-worker", 1, "EAccessViolation", "Access violation at address", "TouchNothing", ""},
    {"fpe-worker", 1, "EDivByZero", "Division by zero.", "Divide", ""},
    {"nested", 1, "std::logic_error", "Second failure.", "Nested", ""},
};

TEST(ReporterLive, ReportsEveryFailureOnceToTheConsoleAndTheLog) {
    for (const ReportedCase& c : kReportedCases) {
        SCOPED_TRACE(c.scenario);
        TempFolder folder;
        const ProbeRun run = RunProbe(folder, c.scenario);
        EXPECT_EQ(run.result.status, c.status) << run.result.errors;
        EXPECT_TRUE(Contains(run.result.output, c.output)) << run.result.output;
        EXPECT_FALSE(Contains(run.result.output, "never here"));

        const TLogFile log(run.logFile, true);
        ASSERT_EQ(log.EntryCount(), 1) << run.result.output << run.result.errors;
        EXPECT_EQ(log.GetEntryItem("2.5", 0), c.type);
        EXPECT_TRUE(Contains(log.GetEntryItem("2.6", 0), c.message)) << log.GetEntryItem("2.6", 0);
        EXPECT_EQ(log.GetEntryItem("2.7", 0).size(), 4u);
        // The report on standard error is the entry of the log; standard output is the
        // program's alone.
        EXPECT_TRUE(Contains(run.result.errors, "RudevuDid 6.0.6"));
        EXPECT_TRUE(Contains(run.result.errors, log.GetEntryItem("2.7", 0)));
        EXPECT_FALSE(Contains(run.result.output, "RudevuDid"));
        EXPECT_TRUE(Contains(log.LogXml(),
                             "Unit=\"reporter_live_probe.cpp\" Class=\"\" "
                             "Procedure=\"" +
                                 std::string(c.procedure) + "\""))
            << log.EntryText(0);
    }
}

// A thread's class in the group headers is the name the program gave it.
TEST(ReporterLive, GroupHeadersNameTheThreadsTheProgramNamed) {
    TempFolder folder;
    const ProbeRun run = RunProbe(folder, "beside-worker");
    const TLogFile log(run.logFile, true);
    ASSERT_EQ(log.EntryCount(), 1) << run.result.errors;
    const std::string report = log.EntryText(0);
    EXPECT_TRUE(Contains(report, "; Class=paper-feeder")) << report;
    EXPECT_TRUE(Contains(report, "; Class=; [Main]")) << report;
}

// The version that the build step stored in the program (rudevudid_link passes the project's).
TEST(ReporterLive, TheReportShowsTheVersionTheBuildStepStored) {
    const std::string version = StoredModuleVersion(PROBE_PROGRAM);
    ASSERT_FALSE(version.empty());
    TempFolder folder;
    const ProbeRun run = RunProbe(folder, "uncaught-main");
    const TLogFile log(run.logFile, true);
    ASSERT_EQ(log.EntryCount(), 1) << run.result.errors;
    EXPECT_EQ(log.GetEntryItem("1.3", 0), version);
    EXPECT_EQ(log.GetEntryItem("2.4", 0), version);
    // The modules table: the program's row carries it in the version column.
    const std::string report = log.EntryText(0);
    bool listed = false;
    for (std::size_t start = 0, end; start < report.size(); start = end + 1) {
        end = std::min(report.find('\n', start), report.size());
        const std::string row = report.substr(start, end - start);
        listed =
            listed || (Contains(row, "|reporter_live_probe ") &&
                       (Contains(row, "|" + version + " ") || Contains(row, "|" + version + "|")));
    }
    EXPECT_TRUE(listed) << report;
}

TEST(ReporterLive, TwoRunsOfOneFailureGiveOneBugIdentifier) {
    TempFolder first, second;
    const ProbeRun a = RunProbe(first, "uncaught-main");
    const ProbeRun b = RunProbe(second, "uncaught-main");
    const TLogFile logA(a.logFile, true), logB(b.logFile, true);
    ASSERT_EQ(logA.EntryCount(), 1);
    ASSERT_EQ(logB.EntryCount(), 1);
    EXPECT_EQ(logA.GetEntryItem("2.7", 0), logB.GetEntryItem("2.7", 0));
}

TEST(ReporterLive, ACaughtExceptionIsNotReported) {
    TempFolder folder;
    const ProbeRun run = RunProbe(folder, "caught");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.output, "caught: Caught at once\n");
    EXPECT_EQ(TLogFile(run.logFile, true).EntryCount(), 0);
}

TEST(ReporterLive, AListenerThatCancelsLeavesTheExceptionToTheRuntime) {
    TempFolder folder;
    const ProbeRun run = RunProbe(folder, "cancelled");
    EXPECT_EQ(run.result.status, 128 + 6);  // the runtime's own end: abort
    EXPECT_FALSE(Contains(run.result.errors, "RudevuDid"));
    EXPECT_TRUE(Contains(run.result.errors, "Nobody reports me"));
    EXPECT_EQ(TLogFile(run.logFile, true).EntryCount(), 0);
}

TEST(ReporterLive, TheTenthExceptionInAMinuteEndsTheProgram) {
    TempFolder folder;
    const ProbeRun run = RunProbe(folder, "repeated");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_TRUE(Contains(run.result.output, "handled 9\n"));
    EXPECT_FALSE(Contains(run.result.output, "handled 10\n"));
    EXPECT_EQ(TLogFile(run.logFile, true).EntryCount(), 10);
    // Nobody chose to end it in a dialog: the program says why it ends.
    EXPECT_TRUE(Contains(run.result.errors,
                         "RudevuDid: 10 exceptions within 1 minute(s): the program ends.\n"))
        << run.result.errors;
}

TEST(ReporterLive, RestartStartsTheProgramAgainInItsStartFolder) {
    TempFolder folder;
    const ProbeRun run = RunProbe(folder, "restarted");
    EXPECT_EQ(run.result.status, 1);
    std::string start = folder.Path();
    if (start.size() > 1 && start.back() == '/') {
        start.pop_back();
    }
    EXPECT_TRUE(Contains(run.result.output, "restarted 1 in " + start + "\n")) << run.result.output;
    EXPECT_EQ(TLogFile(run.logFile, true).EntryCount(), 1);
}

TEST(ReporterLive, TextsSeeTheHandlingsVariablesWhileOtherThreadsReadTheEnvironment) {
    TempFolder folder;
    const ProbeRun run = RunProbe(folder, "variables-beside-readers");
    const std::string version = StoredModuleVersion(PROBE_PROGRAM);
    ASSERT_EQ(run.result.status, 0) << run.result.errors;
    for (const char* message : {"Reader 1", "Reader 20"}) {
        SCOPED_TRACE(message);
        EXPECT_TRUE(Contains(run.result.output, std::string("text ") + message +
                                                    "\r\n|" PROBE_PROGRAM "|" + version + "|" +
                                                    version + "|\n"))
            << run.result.output;
    }
    EXPECT_TRUE(Contains(run.result.output, "environment untouched\n")) << run.result.output;
}

TEST(ReporterLive, ShutdownTakesBackTheHooksPlacedThroughTheReporter) {
    TempFolder folder;
    const ProbeRun run = RunProbe(folder, "hooks-at-shutdown");
    EXPECT_EQ(run.result.status, 0) << run.result.errors;
    EXPECT_EQ(run.result.output,
              "placed yes: routine hooked, method hooked, import hooked\n"
              "after shutdown: routine original, method original, import original\n");
}

}  // namespace
}  // namespace rudevudid::capture
