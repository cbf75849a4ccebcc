// Failures that once went wrong in programs carrying the reporter: each scenario of the probe
// runs as a process of its own, judged by its output, its exit status and its log.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "reporter/handling/log/log_file.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

using rudevudid::testing::ChildProcess;
using rudevudid::testing::ProcessResult;
using rudevudid::testing::RunProcess;
using rudevudid::testing::TempFolder;

// The probe's environment: no display, its log in `folder`, no restart count inherited.
std::map<std::string, std::string> ProbeEnvironment(const TempFolder& folder) {
    return {{"XDG_DATA_HOME", folder.Path() + "data"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"_RudevuDidRestarts", ""}};
}

ProcessResult RunProbe(const TempFolder& folder, const std::string& scenario,
                       const std::string& program = PROBE_PROGRAM) {
    return RunProcess(program, {scenario}, folder.Path(), ProbeEnvironment(folder), 90);
}

std::string LogOf(const TempFolder& folder, const std::string& program) {
    return folder.Path() + "data/RudevuDid/" + program + ".rdl";
}

TEST(ReporterCrashBattery, AThrowsAddressIsItsCallInstructionWhateverItsLength) {
    TempFolder folder;
    const ProcessResult run = RunProbe(folder, "throw-got");
    EXPECT_EQ(run.status, 1) << run.errors;
    std::smatch call;
    ASSERT_TRUE(std::regex_search(run.output, call, std::regex("call=([0-9A-F]{16})")))
        << run.output;
    ASSERT_NE(call[1], "0000000000000000") << "the probe found no 6-byte call of __cxa_throw";
    const TLogFile log(LogOf(folder, "crash_battery_probe"), true);
    ASSERT_EQ(log.EntryCount(), 1) << run.errors;
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "std::runtime_error");
    EXPECT_EQ(log.GetEntryItem("2.2", 0), call[1].str());
}

TEST(ReporterCrashBattery, AFaultInTheStackGuardIsAStackOverflow) {
    struct Case {
        const char* scenario;
    };
    static constexpr Case kCases[] = {
        {"overflow-at-sp"},  // the faulting write lands exactly at the stack pointer
        {"overflow"},        // a recursion without end
        {"overflow-main"},   // the same in the main thread, whose stack grows on demand
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.scenario);
        TempFolder folder;
        const ProcessResult run = RunProbe(folder, c.scenario);
        EXPECT_EQ(run.status, 1) << run.errors;
        const TLogFile log(LogOf(folder, "crash_battery_probe"), true);
        ASSERT_EQ(log.EntryCount(), 1) << run.errors;
        EXPECT_EQ(log.GetEntryItem("2.5", 0), "EStackOverflow");
        EXPECT_EQ(log.GetEntryItem("2.6", 0), "Stack overflow.");
    }
}

TEST(ReporterCrashBattery, AForkedChildThatFailsIsReportedAtOnce) {
    TempFolder folder;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult run = RunProbe(folder, "fork-fault");
    // Without a reporter of its own the child waited two minutes for a report that never came.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(90));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("child=exit 1"), std::string::npos) << run.output << run.errors;
    const TLogFile log(LogOf(folder, "crash_battery_probe"), true);
    ASSERT_EQ(log.EntryCount(), 1) << run.errors;
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "EAccessViolation");
}

TEST(ReporterCrashBattery, TheReportersOwnRoutinesAreNoEntriesOfTheCallStack) {
    TempFolder folder;
    const ProcessResult run = RunProbe(folder, "worker-fault");
    EXPECT_EQ(run.status, 1) << run.errors;
    const TLogFile log(LogOf(folder, "crash_battery_probe"), true);
    ASSERT_EQ(log.EntryCount(), 1) << run.errors;
    const std::string report = log.EntryText(0);
    EXPECT_NE(report.find("|TouchNothing "), std::string::npos) << report;
    // The thread wrapper (live library), the throw hooks and the recording of raises.
    for (const char* own : {"|StartThread ", "thread_start_pthread.cpp", "|RecordRaise ",
                            "|RudevuDidRecordThrow ", "|__cxa_end_catch ", "raise_hooks.cpp"}) {
        SCOPED_TRACE(own);
        EXPECT_EQ(report.find(own), std::string::npos);
    }
}

// The shared options block of process `pid` in /dev/shm, or an empty path.
std::filesystem::path SharedBlockOf(pid_t pid) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08X", static_cast<unsigned>(pid));
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with("MODULE")) {
            return entry.path();
        }
    }
    return {};
}

// Whether process `pid` has a handler of its own for `signal` (the reporter installs its
// handlers right after it makes the block).
bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigCgt:")) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

TEST(ReporterCrashBattery, EndingSignalsRemoveTheSharedBlockAndEndTheProgram) {
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (const int signal : kSignals) {
        SCOPED_TRACE(strsignal(signal));
        TempFolder folder;
        ChildProcess probe(PROBE_PROGRAM, {"wait-signal"}, folder.Path(), ProbeEnvironment(folder));
        std::filesystem::path block;
        for (int wait = 0; wait < 3000 && (block.empty() || !Catches(probe.Pid(), signal));
             ++wait) {
            block = SharedBlockOf(probe.Pid());
            if (block.empty() || !Catches(probe.Pid(), signal)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_FALSE(block.empty()) << "the reporter made no shared options block";
        probe.Signal(signal);
        const ProcessResult run = probe.Wait(60);
        EXPECT_EQ(run.status, 128 + signal) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(block)) << block;
    }
}

TEST(ReporterCrashBattery, ARestartedProgramKeepsItsSchedulingAndProcessGroup) {
    TempFolder folder;
    const std::string program = folder.Path() + "restarting_probe";
    std::filesystem::copy_file(PROBE_PROGRAM, program);
    const ProcessResult set =
        RunProcess(RDOPTS_PROGRAM, {"set", program, "TerminateOperation=2"}, folder.Path());
    ASSERT_EQ(set.status, 0) << set.errors;

    const ProcessResult run = RunProbe(folder, "schedule-fail", program);
    const std::regex line(
        "policy=(\\d+) priority=(\\d+) nice=(-?\\d+) pgid=(\\d+) restarts=(\\d+)");
    std::vector<std::smatch> starts;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), line);
         it != std::sregex_iterator(); ++it) {
        starts.push_back(*it);
    }
    ASSERT_EQ(starts.size(), 2u) << run.output << run.errors;
    EXPECT_EQ(starts[0][5], "0");
    EXPECT_EQ(starts[1][5], "1");
    for (int field : {1, 2, 3, 4}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(starts[1][field], starts[0][field]) << run.output;
    }
}

}  // namespace
}  // namespace rudevudid::capture
