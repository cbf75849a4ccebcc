// What the pipeline does with the dialogs' texts: the console form of the message, the user's
// e-mail address and steps in the report, the rows of the detailed dialog's call-stack page.

#include <gtest/gtest.h>

#include "reporter/handling/pipeline/dialog_content.h"
#include "reporter/handling/pipeline/output_channel.h"
#include "reporter/handling/report/bug_report.h"

namespace rudevudid::capture {
namespace {

// Both "\r" and "\r\n" become "\n". ESC, BEL, TAB and DEL each become one space, bytes from 0x80
// up are kept, a trailing break is not doubled, and an empty message still gives one "\n".
TEST(ConsoleForm, TheMessageBecomesPrintableLines) {
    static constexpr struct {
        const char* message;
        const char* line;
    } kCases[] = {
        {"'255 ' is not a valid integer value.", "'255 ' is not a valid integer value.\n"},
        {"First\rsecond\r\nthird\nfourth", "First\nsecond\nthird\nfourth\n"},
        {"Red \x1b[31mtext\x07\ttab\x7f", "Red  [31mtext  tab \n"},
        {"Bytes \xff\xfe kept", "Bytes \xff\xfe kept\n"},
        {"Ends with a break\r\n", "Ends with a break\n"},
        {"", "\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ConsoleMessageText(c.message), c.line);
    }
}

// A general section with CRLF breaks, in which the e-mail line sits between the ID and Company
// lines.
constexpr const char* kGeneral =
    "RudevuDid 6.0.6\r\n\r\nUser:\r\n-----\r\n  3.1 ID   : ana\r\n  3.3 Email: old@x.example\r\n"
    "  3.4 Company: Farmacia\r\n";

TEST(UserInput, TheEmailReplacesTheValueOfItsLineOnly) {
    std::string text = kGeneral;
    // Only the value after "Email: " changes; the label's spacing and the neighbouring lines stay
    // byte for byte.
    EXPECT_TRUE(ReplaceUserEmailLine(text, "ana@farmacia.example"));
    EXPECT_EQ(text,
              "RudevuDid 6.0.6\r\n\r\nUser:\r\n-----\r\n  3.1 ID   : ana\r\n  3.3 Email: "
              "ana@farmacia.example\r\n  3.4 Company: Farmacia\r\n");
    std::string without = "RudevuDid 6.0.6\r\n\r\n  3.1 ID: ana\r\n";
    // A text without an e-mail line makes the call return false and leaves the text untouched.
    EXPECT_FALSE(ReplaceUserEmailLine(without, "ana@farmacia.example"));
    EXPECT_EQ(without, "RudevuDid 6.0.6\r\n\r\n  3.1 ID: ana\r\n");
}

TEST(UserInput, TheStepsBecomeTheRequestSectionAfterTheGeneralText) {
    const std::string section =
        StepsSectionText("Opened the order\r\nPressed F9", DefaultReportText);
    // An `rfind` from position 0 tests for a prefix, so the section must start with its "Request:"
    // header.
    EXPECT_EQ(section.rfind("Request:\r\n", 0), 0u) << section;
    EXPECT_NE(section.find("  9.1 Request: Opened the order"), std::string::npos) << section;
    EXPECT_NE(section.find("Pressed F9"), std::string::npos);
    // Empty steps give an empty string, so no section is added to the report.
    EXPECT_EQ(StepsSectionText("", DefaultReportText), "");

    ReportParts parts;
    parts.general = kGeneral;
    parts.customSections.push_back(section);
    parts.callStack = "Call Stack Information:\r\n";
    // BugReportText must put the custom sections after the general text and before the call stack.
    const std::string report = BugReportText(parts);
    EXPECT_LT(report.find("Request:"), report.find("Call Stack Information:"));
    EXPECT_GT(report.find("Request:"), report.find("3.4 Company"));
}

// Thread 7 appears twice, first as the exception thread and then as the calling thread, with
// thread 8 between them. Entry 1 has an empty header and stays in the first group.
TEST(DialogContentRows, TheCallStackPageGroupsTheEntriesPerThread) {
    std::vector<StackTableEntry> entries(4);
    entries[0] = {0x401000,
                  "fail",
                  "fail.cpp",
                  "",
                  "Print",
                  12,
                  2,
                  7,
                  false,
                  false,
                  "*Exception Thread: ID=7; Priority=Normal; [Main]"};
    entries[1] = {0x401100, "libc.so.6", "", "", "", 0, 0, 7, false, false, ""};
    entries[2] = {0x402000,
                  "fail",
                  "",
                  "",
                  "Wait",
                  0,
                  0,
                  8,
                  true,
                  false,
                  "Running Thread: ID=8; Priority=Normal"};
    entries[3] = {0x403000,
                  "fail",
                  "",
                  "",
                  "Saved",
                  0,
                  0,
                  7,
                  false,
                  true,
                  "Calling Thread: ID=7; Priority=Normal"};
    const std::vector<DialogListRow> rows = CallStackRows(entries, "fail");
    using Kind = DialogListRow::Kind;
    // A separator follows only the exception thread's frames, and the later thread-7 entry opens a
    // group of its own instead of joining the first.
    const std::vector<Kind> kinds = {Kind::kGroup, Kind::kRow, Kind::kRow,   Kind::kSeparator,
                                     Kind::kGroup, Kind::kRow, Kind::kGroup, Kind::kRow};
    ASSERT_EQ(rows.size(), kinds.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, kinds[i]) << i;
    }
    // The leading '*' of the header is dropped from the group's text.
    EXPECT_EQ(rows[0].text, "Exception Thread: ID=7; Priority=Normal; [Main]");
    // Group colours differ by header: 3 for the exception thread, 1 for the running thread and 0
    // for the calling thread.
    EXPECT_EQ(rows[0].colour, 3);
    EXPECT_EQ(rows[4].colour, 1);
    EXPECT_EQ(rows[6].colour, 0);
    // The address is padded to 16 hex digits, and the line and its offset are joined as "12[2]".
    EXPECT_EQ(rows[1].columns, (std::vector<std::string>{"0000000000401000", "fail", "fail.cpp", "",
                                                         "Print", "12[2]"}));
    EXPECT_EQ(rows[1].icon, 3);  // a source line
    EXPECT_EQ(rows[2].icon, 0);  // a library
    EXPECT_EQ(rows[5].icon, 2);  // the program
    EXPECT_EQ(rows[2].columns[5], "");
}

}  // namespace
}  // namespace rudevudid::capture
