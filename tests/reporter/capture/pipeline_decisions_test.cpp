// The small decisions of the handling: bug identifiers, output channels, the restart guard.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "reporter/base/codecs/crc16.h"
#include "reporter/handling/pipeline/bug_identifier.h"
#include "reporter/handling/pipeline/output_channel.h"
#include "reporter/handling/pipeline/terminate_operation.h"

namespace rudevudid::capture {
namespace {

// Builds one stack entry with the class fixed to TForm1 and hands ownership to the list through a
// unique_ptr.
void AddEntry(TRurudoStackList& stack, std::uint8_t kind, std::uint32_t thread, const char* unit,
              const char* procedure, int line, int offset) {
    auto entry = std::make_unique<StackEntry>();
    entry->kind = kind;
    entry->threadId = thread;
    entry->unit = unit;
    entry->className = "TForm1";
    entry->procedure = procedure;
    entry->line = line;
    entry->lineOffset = offset;
    stack.Append(std::move(entry));
}

TEST(BugIdentifier, HashesTheTypeAndTheFailingThreadsLinesByOffset) {
    TRurudoStackList stack;
    AddEntry(stack, kKindLine, 7, "main_window.cpp", "Timer1Timer", 120, 3);
    AddEntry(stack, kKindProcedure, 7, "", "QTimer", 0, 0);    // no line: left out
    AddEntry(stack, kKindLine, 8, "other.cpp", "Run", 10, 1);  // another thread: left out
    // The identifier is the CRC-16 of the exception type, unit, class, procedure and line offset
    // run together, printed as four upper-case hex digits. Here those are "std::runtime_error",
    // "main_window.cpp", "TForm1", "Timer1Timer" and "3".
    const std::string expected = [] {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04X",
                      Crc16("std::runtime_errormain_window.cppTForm1Timer1Timer3"));
        return std::string(digits);
    }();
    EXPECT_EQ(BugIdentifier("std::runtime_error", stack, 7), expected);

    // Lines added above the procedure move its line, not its offset.
    TRurudoStackList moved;
    AddEntry(moved, kKindLine, 7, "main_window.cpp", "Timer1Timer", 135, 3);
    EXPECT_EQ(BugIdentifier("std::runtime_error", moved, 7), expected);
    // An empty stack still gives four digits.
    EXPECT_EQ(BugIdentifier("std::runtime_error", TRurudoStackList(), 7).size(), 4u);
}

TEST(OutputChannel, FollowsTheHintAndWhetherThereIsADisplay) {
    struct Case {
        std::uint8_t hint;
        bool console;
        OutputChannel channel;
    };
    // Hints 0 and 1 follow whether there is a console, 2 picks the web channel even with a
    // console, and the unknown hint 7 falls back to the window.
    static constexpr Case kCases[] = {
        {0, true, OutputChannel::kConsole}, {0, false, OutputChannel::kWindow},
        {1, true, OutputChannel::kConsole}, {1, false, OutputChannel::kWindow},
        {2, true, OutputChannel::kWeb},     {7, true, OutputChannel::kWindow},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.hint));
        EXPECT_EQ(ChooseOutputChannel(c.hint, c.console), c.channel);
    }
}

TEST(RestartAllowed, StopsAProgramThatFailsAgainRightAfterEachRestart) {
    EXPECT_TRUE(RestartAllowed(0, 0));
    // Two restarts after a run of 5 are allowed and a third is refused, but after a run of 60
    // three are allowed again.
    EXPECT_TRUE(RestartAllowed(2, 5));
    EXPECT_FALSE(RestartAllowed(3, 5));
    EXPECT_TRUE(RestartAllowed(3, 60));  // a long run starts the count again
}

}  // namespace
}  // namespace rudevudid::capture
