// A library that carries the reporter inside a program that carries it too: one handling, by the
// program's reporter, with the library's options, and the library's listeners first among the
// receivers. The same library in a program without the reporter reports alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reporter/handling/log/log_file.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace {

using rudevudid::capture::TLogFile;
using rudevudid::testing::ProcessResult;
using rudevudid::testing::TempFolder;

class ForwardingTest : public ::testing::Test {
  protected:
    ProcessResult Run(const char* program, const char* library, const std::string& what,
                      bool passOn = false) {
        std::map<std::string, std::string> environment{
            {"XDG_DATA_HOME", folder_.Path() + "data"},
            {"MODULES_FOLDER", folder_.Path()},
            {"MODULES_LIBRARY_PASS_ON", passOn ? "1" : ""},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
        };
        return rudevudid::testing::RunProcess(program, {library, what}, folder_.Path(), environment,
                                              180);
    }
    // A run that starts without either log, so that the logs afterwards hold only its reports.
    ProcessResult RunWithoutLogs(const char* program, const char* library,
                                 const std::string& what) {
        std::filesystem::remove(LibraryLog());
        std::filesystem::remove(ProgramLog());
        return Run(program, library, what);
    }
    std::string LibraryLog() const { return folder_.Path() + "library.rdl"; }
    std::string ProgramLog() const { return folder_.Path() + "program.rdl"; }

    static int Entries(const std::string& log) {
        return std::filesystem::exists(log) ? TLogFile(log, true).EntryCount() : 0;
    }
    // The shared options blocks still there of the program whose output says "process: PID".
    static std::vector<std::string> SharedBlocksOf(const std::string& output) {
        const auto at = output.find("process: ");
        if (at == std::string::npos) {
            return {"no process id in the output"};
        }
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%08X", std::stoi(output.substr(at + 9)));
        std::vector<std::string> blocks;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
            const std::string name = entry.path().filename();
            if (name.starts_with(prefix) && name.ends_with("MODULE")) {
                blocks.push_back(name);
            }
        }
        return blocks;
    }
    static int Count(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    TempFolder folder_;
};

struct FailureCase {
    const char* what;
    const char* message;  // as the report names the failure
    int status;           // of the program after the report
};

constexpr FailureCase kFailures[] = {
    {"throw", "thrown in the library", 1},
    {"fault", "Access violation at address", 1},
    // Reported as handled, and the program goes on.
    {"manager", "handed to the exception manager", 0},
    {"header", "reported through the header", 0},
    {"named", "named in the library", 0},
};

// How the program carrying the reporter gets the library.
struct LoadingCase {
    const char* name;
    const char* program;
    const char* library;  // as the program's first argument
};

constexpr LoadingCase kLoadings[] = {
    {"loaded with dlopen", LOADING_PROGRAM, LIBRARY_FILE},
    // The library starts before the program's reporter does.
    {"linked to the program", LINKED_PROGRAM, "-"},
};

std::vector<std::pair<LoadingCase, FailureCase>> Combinations() {
    std::vector<std::pair<LoadingCase, FailureCase>> combinations;
    for (const LoadingCase& loading : kLoadings) {
        for (const FailureCase& failure : kFailures) {
            combinations.emplace_back(loading, failure);
        }
    }
    return combinations;
}

TEST_F(ForwardingTest, OneReportByTheProgramsReporter) {
    for (const auto& [loading, failure] : Combinations()) {
        SCOPED_TRACE(std::string(loading.name) + ", " + failure.what);
        const ProcessResult result = RunWithoutLogs(loading.program, loading.library, failure.what);
        // Ended by the library's options (the program's would restart it after a fault).
        EXPECT_EQ(result.status, failure.status) << result.errors;
        // The library started no thread and installed no fault handler of its own.
        EXPECT_NE(result.output.find("threads gained: 0\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("SIGSEGV handler: " + std::string(loading.program) + "\n"),
                  std::string::npos)
            << result.output;
        // One report, resolved to the library's own lines.
        EXPECT_EQ(Entries(LibraryLog()) + Entries(ProgramLog()), 1);
        EXPECT_EQ(Count(result.errors, "RudevuDid 6.0.6"), 1) << result.errors;
        EXPECT_NE(result.errors.find(failure.message), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("carrying_library.cpp"), std::string::npos) << result.errors;
        // The library's listener is the first receiver, then the program's own.
        const auto libraryNotified = result.errors.find("library listener: ExceptionNotify");
        const auto programNotified = result.errors.find("program listener: ExceptionNotify");
        ASSERT_NE(libraryNotified, std::string::npos) << result.errors;
        EXPECT_LT(libraryNotified, programNotified) << result.errors;
        // Before and after the log's save, and the custom lines it adds.
        EXPECT_NE(result.errors.find("library listener: action 2\n"), std::string::npos);
        EXPECT_NE(result.errors.find("library listener: action 3\n"), std::string::npos);
        EXPECT_NE(result.errors.find("Library: carrying_library"), std::string::npos)
            << result.errors;
    }
}

// The handling sequence must take its working options from ExceptionModuleOptions (the
// module of the exception decides) for this to hold.
TEST_F(ForwardingTest, TheLibrarysOptionsDecide) {
    for (const auto& [loading, failure] : Combinations()) {
        SCOPED_TRACE(std::string(loading.name) + ", " + failure.what);
        const ProcessResult result = RunWithoutLogs(loading.program, loading.library, failure.what);
        EXPECT_EQ(result.status, failure.status) << result.errors;
        EXPECT_EQ(Entries(LibraryLog()), 1);
        EXPECT_EQ(Entries(ProgramLog()), 0);
    }
}

TEST_F(ForwardingTest, ClearingTheHandleFlagInTheLibraryPassesTheExceptionOn) {
    struct PassOnCase {
        const char* what;
        int status;  // as the runtime or the signal ends the program without the reporter
    };
    static constexpr PassOnCase kCases[] = {{"throw", 128 + 6}, {"fault", 128 + 11}};
    for (const PassOnCase& passOn : kCases) {
        SCOPED_TRACE(passOn.what);
        const ProcessResult result = Run(LOADING_PROGRAM, LIBRARY_FILE, passOn.what, true);
        EXPECT_EQ(result.status, passOn.status) << result.errors;
        EXPECT_NE(result.errors.find("library listener: ExceptionNotify"), std::string::npos);
        EXPECT_NE(result.errors.find("program listener: ExceptionNotify handle=0"),
                  std::string::npos)
            << result.errors;
        EXPECT_EQ(result.errors.find("library listener: action"), std::string::npos);
        EXPECT_EQ(Entries(LibraryLog()), 0);
        EXPECT_EQ(Entries(ProgramLog()), 0);
        // Killed by the runtime's abort or by the signal, the program leaves no shared block.
        EXPECT_EQ(SharedBlocksOf(result.output), std::vector<std::string>{}) << result.output;
    }
}

// The program ends through the report: the shared block that the library made when it changed
// its options goes with it, as the program's own does.
TEST_F(ForwardingTest, ALibrarysPublishedOptionsBlockEndsWithTheProcess) {
    const ProcessResult result = Run(LOADING_PROGRAM, LIBRARY_FILE, "publish");
    EXPECT_EQ(result.status, 1) << result.errors;
    const std::string marker = "library block: ";
    const auto at = result.output.find(marker);
    ASSERT_NE(at, std::string::npos) << result.output;
    const std::string line =
        result.output.substr(at + marker.size(), result.output.find('\n', at) - at - marker.size());
    const std::string block = line.substr(0, line.find(' '));
    EXPECT_EQ(line.substr(block.size() + 1), "present");
    EXPECT_FALSE(std::filesystem::exists(block)) << block;
}

TEST_F(ForwardingTest, TheLibraryInAProgramWithoutTheReporterReportsAlone) {
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.what);
        const ProcessResult result = RunWithoutLogs(PLAIN_PROGRAM, LIBRARY_FILE, failure.what);
        EXPECT_EQ(result.status, failure.status) << result.errors;
        EXPECT_NE(result.output.find("SIGSEGV handler: " LIBRARY_FILE "\n"), std::string::npos)
            << result.output;
        EXPECT_EQ(Entries(LibraryLog()), 1);
        EXPECT_EQ(Count(result.errors, "RudevuDid 6.0.6"), 1) << result.errors;
        EXPECT_NE(result.errors.find(failure.message), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("library listener: action 3\n"), std::string::npos);
    }
}

}  // namespace
