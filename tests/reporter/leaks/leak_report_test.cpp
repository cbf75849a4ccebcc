// The leak-tracking manager in a real program: its leak report lists the sites and sizes that
// LeakSanitizer finds in the same program, an overrun and a second release are reported with
// the faulty call, and heavy use by several threads or odd requests leave nothing behind.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>

#include "reporter/handling/log/log_file.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

using rudevudid::testing::ProcessResult;
using rudevudid::testing::RunProcess;
using rudevudid::testing::TempFolder;

// Pairs the child's result with the path of the log that the reporter should have written.
struct ProgramRun {
    ProcessResult result;
    std::string logFile;
};

ProgramRun RunLeaking(const TempFolder& folder, const std::string& program,
                      const std::string& scenario) {
    ProgramRun run;
    // XDG_DATA_HOME points into the temporary folder so that the log lands there. DISPLAY and
    // WAYLAND_DISPLAY are emptied, so the child sees no graphical display.
    run.result = RunProcess(
        program, {scenario}, folder.Path(),
        {{"XDG_DATA_HOME", folder.Path() + "data"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 120);
    // The log is named after the program's base name; for example, ".../leaking_program" gives
    // "<folder>data/RudevuDid/leaking_program.rdl".
    const std::string name = program.substr(program.find_last_of('/') + 1);
    run.logFile = folder.Path() + "data/RudevuDid/" + name + ".rdl";
    return run;
}

// The line of the program's source that holds `marker`.
int MarkedLine(const std::string& marker) {
    // Gives the 1-based number of the first line containing the marker. It returns 0 when no line
    // contains it or the source cannot be read, which then fails any comparison.
    std::ifstream source(LEAKING_SOURCE);
    std::string line;
    for (int number = 1; std::getline(source, line); ++number) {
        if (line.find(marker) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

// A leak site: the allocating function of the program and its line.
using Site = std::pair<std::string, int>;
struct Leaked {
    long bytes = 0;
    long blocks = 0;
    // The defaulted equality lets EXPECT_EQ compare whole Sites maps.
    bool operator==(const Leaked&) const = default;
};
using Sites = std::map<Site, Leaked>;

// From the reporter's leak groups: each group's first entry is its allocation.
Sites ReporterSites(const std::string& report) {
    // `group` matches a leak group's header; `entry` matches a row in leaking_program.cpp and
    // captures its procedure and the line before "[".
    static const std::regex group(R"(\|\+Memory Leak: Type=Data; Total size=(\d+); Count=(\d+))");
    static const std::regex entry(R"(\|leaking_program\.cpp\s*\|[^|]*\|(\w+)\s*\|(\d+)\[)");
    Sites sites;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), group);
         it != std::sregex_iterator(); ++it) {
        const std::string rest = report.substr(it->position() + it->length());
        std::smatch first;
        if (std::regex_search(rest, first, entry) &&
            rest.find("+Memory Leak") > static_cast<std::size_t>(first.position())) {
            // Groups with the same procedure and line are summed; three 24-byte blocks give {72,
            // 3}.
            Leaked& leaked = sites[{first[1], std::stoi(first[2])}];
            leaked.bytes += std::stol((*it)[1]);
            leaked.blocks += std::stol((*it)[2]);
        }
    }
    return sites;
}

// From LeakSanitizer's report: each leak's first frame in the program's source.
Sites SanitizerSites(const std::string& report) {
    // The header reads like "Direct leak of 72 byte(s) in 3 object(s)"; `frame` takes the first
    // stack frame that lies in leaking_program.cpp.
    static const std::regex leak(R"((Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object)");
    static const std::regex frame(R"(#\d+ 0x[0-9a-f]+ in (\w+) \S*leaking_program\.cpp:(\d+))");
    Sites sites;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), leak);
         it != std::sregex_iterator(); ++it) {
        const std::string rest = report.substr(it->position() + it->length());
        std::smatch first;
        // Here too, a frame belongs to this leak only if it comes before the next " leak of ".
        if (std::regex_search(rest, first, frame) &&
            rest.find(" leak of ") > static_cast<std::size_t>(first.position())) {
            Leaked& leaked = sites[{first[1], std::stoi(first[2])}];
            leaked.bytes += std::stol((*it)[2]);
            leaked.blocks += std::stol((*it)[3]);
        }
    }
    return sites;
}

TEST(LeakReport, ListsTheLeakSitesThatLeakSanitizerFinds) {
    TempFolder folder;
    const ProgramRun run = RunLeaking(folder, LEAKING_PROGRAM, "leaks");
    EXPECT_EQ(run.result.status, 0) << run.result.errors;
    EXPECT_EQ(run.result.output, "done\n");

    TempFolder sanitizerFolder;
    const ProcessResult sanitizer =
        RunProcess(LSAN_PROGRAM, {"leaks"}, sanitizerFolder.Path(), {}, 120);
    // LeakSanitizer ends the program with a non-zero status when it finds leaks, so status 0 means
    // the comparison below would be empty.
    ASSERT_NE(sanitizer.status, 0) << "LeakSanitizer found no leak";
    const Sites expected = SanitizerSites(sanitizer.errors);
    // The four sites are LeakPrescriptions, LeakOrders, LeakLabel and LeakTotals.
    ASSERT_EQ(expected.size(), 4u) << sanitizer.errors;

    EXPECT_EQ(ReporterSites(run.result.errors), expected) << run.result.errors;
    // The sites are those the program marks, blocks of one call joined into one group.
    EXPECT_EQ(expected.at({"LeakPrescriptions", MarkedLine("// LEAK prescriptions")}),
              (Leaked{72, 3}));
    EXPECT_TRUE(expected.contains({"LeakTotals", MarkedLine("// LEAK totals")}));

    const TLogFile log(run.logFile, true);
    ASSERT_EQ(log.EntryCount(), 1);
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "EMemoryLeak");
    // The total is 72 + 2 × 48 (an Order on 64-bit Linux) + 100 + 56 = 324 bytes, in 3 + 2 + 1 + 1
    // = 7 blocks.
    EXPECT_EQ(log.GetEntryItem("2.6", 0).rfind("Memory Leak: Total size=324 - Count=7", 0), 0u)
        << log.GetEntryItem("2.6", 0);
}

// The blocks of a thread stay with it after it ends, until the next thread takes them over.
TEST(LeakReport, LeaksOfThreadsThatHaveEndedAreReported) {
    TempFolder folder;
    const ProgramRun run = RunLeaking(folder, LEAKING_PROGRAM, "ended-threads");
    EXPECT_EQ(run.result.status, 0) << run.result.errors;

    TempFolder sanitizerFolder;
    const ProcessResult sanitizer =
        RunProcess(LSAN_PROGRAM, {"ended-threads"}, sanitizerFolder.Path(), {}, 120);
    const Sites expected = SanitizerSites(sanitizer.errors);
    // These are the first thread's three 24-byte blocks and the second thread's array. The 48-byte
    // blocks that the main thread frees for the second thread must not show up.
    ASSERT_EQ(expected.size(), 2u) << sanitizer.errors;
    EXPECT_EQ(ReporterSites(run.result.errors), expected) << run.result.errors;
    EXPECT_EQ(expected.at({"LeakPrescriptions", MarkedLine("// LEAK prescriptions")}),
              (Leaked{72, 3}));
}

TEST(LeakReport, TheAddressIsTheAllocatingCallWhenAllLeaksShareOne) {
    struct Case {
        const char* scenario;
        bool oneCall;
    };
    // "one-site" leaks only from LeakPrescriptions, while "leaks" has four sites and so no single
    // address.
    static constexpr Case kCases[] = {{"one-site", true}, {"leaks", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.scenario);
        TempFolder folder;
        const ProgramRun run = RunLeaking(folder, LEAKING_PROGRAM, c.scenario);
        const TLogFile log(run.logFile, true);
        ASSERT_EQ(log.EntryCount(), 1) << run.result.errors;
        // Item 2.2 is compared with the address of the group's first row.
        std::string address = log.GetEntryItem("2.2", 0);
        if (!c.oneCall) {
            EXPECT_EQ(address, "");
            continue;
        }
        // The address of the group's first entry, the call in LeakPrescriptions.
        static const std::regex first(R"(\|\+Memory Leak[^\n]*\n[^\n]*\n\|([0-9a-f]{16})\|)");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.result.errors, match, first)) << run.result.errors;
        // The capture holds only lowercase hex, so the log's address is lowercased before the two
        // are compared.
        for (char& digit : address) {
            digit = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
        }
        EXPECT_EQ(address, match[1].str());
    }
}

TEST(LeakReport, OverrunsAndSecondReleasesAreReportedWithTheFaultyCall) {
    struct Case {
        const char* scenario;
        const char* type;
        const char* message;
        const char* procedure;
        const char* marker;
    };
    static constexpr Case kCases[] = {
        {"overrun", "EMemoryOverrun", "Memory Overrun leak.", "OverrunLabel", "// FAULT overrun"},
        {"double-free", "EMultiFree", "Multi Free memory leak.", "ReleaseTwice",
         "// FAULT double-free"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.scenario);
        TempFolder folder;
        const ProgramRun run = RunLeaking(folder, LEAKING_PROGRAM, c.scenario);
        // The program goes on after the report, and its heap stays sound to the end.
        EXPECT_EQ(run.result.status, 0) << run.result.errors;
        EXPECT_EQ(run.result.output, "done\n");
        const TLogFile log(run.logFile, true);
        ASSERT_EQ(log.EntryCount(), 1) << run.result.errors;
        EXPECT_EQ(log.GetEntryItem("2.5", 0), c.type);
        EXPECT_EQ(log.GetEntryItem("2.6", 0).rfind(c.message, 0), 0u);
        // Builds a regex for the row of the case's procedure; its line must be the marked line.
        const std::regex faulty(std::string(R"(\|leaking_program\.cpp\s*\|[^|]*\|)") + c.procedure +
                                R"(\s*\|(\d+)\[)");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.result.errors, match, faulty)) << run.result.errors;
        EXPECT_EQ(std::stoi(match[1]), MarkedLine(c.marker));
    }
}

TEST(LeakReport, APointerThatNoAllocatorGaveOutEndsTheProgramWithAReportNotACrash) {
    TempFolder folder;
    const ProgramRun run = RunLeaking(folder, LEAKING_PROGRAM, "foreign-free");
    // glibc rejects the stack pointer and ends the program, so "done" is never printed and the log
    // records EAbnormalTermination.
    EXPECT_EQ(run.result.status, 1) << run.result.errors;
    EXPECT_EQ(run.result.output, "");
    const TLogFile log(run.logFile, true);
    ASSERT_EQ(log.EntryCount(), 1) << run.result.errors;
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "EAbnormalTermination");
    const std::regex faulty(R"(\|leaking_program\.cpp\s*\|[^|]*\|FreeForeign\s*\|(\d+)\[)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.result.errors, match, faulty)) << run.result.errors;
    EXPECT_EQ(std::stoi(match[1]), MarkedLine("// FAULT foreign"));
}

TEST(LeakReport, OddRequestsAndBusyThreadsLoseNothingAndLeakNothing) {
    for (const char* scenario : {"edges", "threads"}) {
        SCOPED_TRACE(scenario);
        TempFolder folder;
        const ProgramRun run = RunLeaking(folder, LEAKING_PROGRAM, scenario);
        EXPECT_EQ(run.result.status, 0) << run.result.output << run.result.errors;
        EXPECT_EQ(run.result.output, "done\n");
        // Neither scenario may produce any reporter output on standard error or any log entry.
        EXPECT_EQ(run.result.errors.find("RudevuDid"), std::string::npos) << run.result.errors;
        EXPECT_EQ(TLogFile(run.logFile, true).EntryCount(), 0);
    }
}

TEST(LeakReport, AProgramWhoseBlockDoesNotAskForTrackingGetsNoReport) {
    TempFolder folder;
    // The same "leaks" scenario, built without the tracking request, must run silently and leave
    // an empty log.
    const ProgramRun run = RunLeaking(folder, UNTRACKED_PROGRAM, "leaks");
    EXPECT_EQ(run.result.status, 0) << run.result.errors;
    EXPECT_EQ(run.result.output, "done\n");
    EXPECT_EQ(run.result.errors.find("RudevuDid"), std::string::npos) << run.result.errors;
    EXPECT_EQ(TLogFile(run.logFile, true).EntryCount(), 0);
}

}  // namespace
}  // namespace rudevudid::capture
