// The reader of /proc stat lines, which the processes, threads and start time of a report use.

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "reporter/base/platform/proc_stat.h"

namespace rudevudid::capture {
namespace {

// Fields 3 to 18, the 16 that come before nice.
constexpr char kUpToNice[] = "S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
// Fields 21 to 40 after nice and the thread count, with the start time (22) at 777.
constexpr char kStartToPolicy[] = "0 777 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38";

// Line builds a stat line for pid 4242 with fixed fields around four chosen ones: nice is field
// 19, the thread count field 20, the start time field 22 (always 777) and the policy field 41. The
// trailing "42 43 44" sits after the policy, so the reader has to count fields from the name's end
// and not take the last token.
std::string Line(const std::string& command, const std::string& nice, const std::string& threads,
                 const std::string& policy) {
    return "4242 (" + command + ") " + kUpToNice + " " + nice + " " + threads + " " +
           kStartToPolicy + " " + policy + " 42 43 44\n";
}

// Each command sits between "(" and ") ", and several contain ")" themselves. Only a reader that
// ends the name at the last ")" of the line gets them right: in "a) (b) 19 20 (c", the first ")"
// would otherwise make "(b)" the state field and shift every later field.
TEST(ProcStat, ReadsTheFieldsAfterTheLastParenthesis) {
    struct Case {
        const char* name;
        std::string line;
        const char* command;
        long nice;
        long threads;
        long policy;
    };
    const Case cases[] = {
        {"plain", Line("emitdav", "0", "3", "0"), "emitdav", 0, 3, 0},
        {"blanks in the name", Line("my prog  2", "5", "1", "0"), "my prog  2", 5, 1, 0},
        {"parentheses in the name", Line("a) (b) 19 20 (c", "-20", "7", "1"), "a) (b) 19 20 (c",
         -20, 7, 1},
        {"name that looks like a line end", Line(") S 1", "10", "2", "2"), ") S 1", 10, 2, 2},
        {"empty name", Line("", "0", "1", "0"), "", 0, 1, 0},
        {"real-time policy", Line("worker", "-5", "12", "2"), "worker", -5, 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProcStat> stat = ParseProcStat(c.line);
        ASSERT_TRUE(stat);
        EXPECT_EQ(stat->command, c.command);
        EXPECT_EQ(stat->nice, c.nice);
        EXPECT_EQ(stat->threads, c.threads);
        // Every case expects 777 because kStartToPolicy fixes field 22 whatever the other
        // arguments are.
        EXPECT_EQ(stat->startTicks, 777);
        EXPECT_EQ(stat->policy, c.policy);
    }
}

TEST(ProcStat, MissingFieldsReadAsZeroAndLinesWithoutANameAsNothing) {
    // Cut after the thread count: what follows reads as 0.
    const std::string cut = std::string("1 (short) ") + kUpToNice + " 4 9";
    // The line stops at field 20, so nice reads 4 and threads 9. The absent start time and policy
    // come back as 0 and not as a failure.
    const std::optional<ProcStat> stat = ParseProcStat(cut);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->nice, 4);
    EXPECT_EQ(stat->threads, 9);
    EXPECT_EQ(stat->startTicks, 0);
    EXPECT_EQ(stat->policy, 0);

    // Each of these lacks a "(" followed later by ")", including "1 )emitdav( S 0" where both are
    // present but in the wrong order. An empty line and a bare newline fail the same way.
    static constexpr const char* kNoName[] = {
        "", "\n", "1 emitdav S 0", "1 (emitdav S 0", "1 emitdav) S 0", "1 )emitdav( S 0"};
    for (const char* line : kNoName) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseProcStat(line));
    }
}

TEST(ProcStat, ReadsTheProcessAndItsThreadsFromProc) {
    // The kernel keeps 15 characters of the name.
    const std::string name = std::string(program_invocation_short_name).substr(0, 15);
    // This test reads the live /proc, so the command must equal the program's own short name cut
    // to the kernel's length.
    const std::optional<ProcStat> process = ReadProcStat("/proc/self/stat");
    ASSERT_TRUE(process);
    EXPECT_EQ(process->command, name);
    EXPECT_GE(process->threads, 1);
    EXPECT_GT(process->startTicks, 0);

    const std::optional<ProcStat> thread =
        ReadProcStat("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/stat");
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->command, name);
    EXPECT_EQ(thread->nice, process->nice);

    // A path that cannot be opened gives an empty optional, not an exception.
    EXPECT_FALSE(ReadProcStat("/proc/self/no such file"));
}

}  // namespace
}  // namespace rudevudid::capture
