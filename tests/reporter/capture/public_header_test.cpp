// The public header <rudevudid/rudevudid.h> in a program that carries the reporter: reports of
// caught exceptions, listeners, custom data and the options at run time, judged by what the
// program prints and what its log holds.

#include <gtest/gtest.h>
#include <rudevudid/rudevudid.h>

#include <filesystem>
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

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test gets its own TempFolder, so logs never carry over between tests; Run points
// XDG_DATA_HOME at the folder's "data" subfolder, and Log opens the .rdl file that the reporter
// writes beneath it, so the two paths must change together.
class PublicHeader : public ::testing::Test {
  protected:
    // Runs `program` (the probe unless given) without a display, its log in the test's folder.
    ProcessResult Run(const std::vector<std::string>& arguments,
                      const std::string& program = PROBE_PROGRAM) {
        return RunProcess(program, arguments, folder.Path(),
                          {{"XDG_DATA_HOME", folder.Path() + "data"},
                           {"DISPLAY", ""},
                           {"WAYLAND_DISPLAY", ""},
                           {"_RudevuDidRestarts", ""}});
    }
    // The file name follows the program's name: a copied probe, such as inert_probe, has its own
    // log.
    TLogFile Log(const std::string& program = "public_header_probe") const {
        return TLogFile(folder.Path() + "data/RudevuDid/" + program + ".rdl", true);
    }

    TempFolder folder;
};

// The call stack section of a report: from its caption to the next blank line.
std::string CallStackOf(const std::string& report) {
    // If the caption is missing, the result is an empty string. If no blank line follows the
    // caption, find gives npos and substr takes the rest of the report.
    const std::size_t start = report.find("Call Stack Information");
    return start == std::string::npos
               ? ""
               : report.substr(start, report.find("\r\n\r\n", start) - start);
}

// The probe reports one throw site twice, first through ExceptionManager and then through
// rudevudid_report_current_exception; both answer 0 and must write matching entries.
TEST_F(PublicHeader, ACaughtExceptionIsReportedAsExceptionManagerReportsIt) {
    const ProcessResult result = Run({"handled-both"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "answers 0 0\n");
    const TLogFile log = Log();
    ASSERT_EQ(log.EntryCount(), 2) << result.errors;
    // These items must be filled in and must be equal in both entries; 2.5 holds the class and 2.6
    // the message, as kNamedCases shows.
    for (const char* item : {"2.2", "2.3", "2.5", "2.6", "2.7"}) {
        SCOPED_TRACE(item);
        EXPECT_FALSE(log.GetEntryItem(item, 0).empty());
        EXPECT_EQ(log.GetEntryItem(item, 1), log.GetEntryItem(item, 0));
    }
    // The reported message gains a final period: "Caught by the program" becomes "Caught by the
    // program.".
    EXPECT_EQ(log.GetEntryItem("2.6", 1), "Caught by the program.");
    const std::string stack = CallStackOf(log.EntryText(1));
    EXPECT_TRUE(Contains(stack, "FeedPaper")) << log.EntryText(1);
    // Both entry points must record the same frames, down to FeedPaper.
    EXPECT_EQ(stack, CallStackOf(log.EntryText(0)));
}

// The last two fields are what the log must show. An empty class name becomes "Exception", and a
// NULL message becomes an empty one.
struct NamedCase {
    const char* className;  // "(null)" passes NULL
    const char* message;
    const char* reportedClass;
    const char* reportedMessage;
};

constexpr NamedCase kNamedCases[] = {
    {"EPaperJam", "Tray 2 is empty", "EPaperJam", "Tray 2 is empty."},
    {"", "Nameless", "Exception", "Nameless."},
    {"(null)", "(null)", "Exception", ""},
};

// Each case uses a fresh folder, so that its log holds exactly one entry. XDG_DATA_HOME is the
// folder itself here, so the log lies in its "RudevuDid" subfolder.
TEST_F(PublicHeader, AnExceptionTheProgramNamesIsReportedFromTheCaller) {
    for (const NamedCase& c : kNamedCases) {
        SCOPED_TRACE(c.className);
        TempFolder own;
        const ProcessResult result =
            RunProcess(PROBE_PROGRAM, {"by-name", c.className, c.message}, own.Path(),
                       {{"XDG_DATA_HOME", own.Path()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(result.output, "answer 0\n") << result.errors;
        const TLogFile log(own.Path() + "RudevuDid/public_header_probe.rdl", true);
        ASSERT_EQ(log.EntryCount(), 1) << result.errors;
        EXPECT_EQ(log.GetEntryItem("2.5", 0), c.reportedClass);
        EXPECT_EQ(log.GetEntryItem("2.6", 0), c.reportedMessage);
        // The caller's row once, where it calls the header.
        const std::string xml = log.LogXml();
        const std::string row =
            "Unit=\"public_header_probe.cpp\" Class=\"\" Procedure=\"CheckTray\"";
        // The second search starts after the first match, so a second CheckTray row would fail the
        // test.
        const std::size_t first = xml.find(row);
        EXPECT_NE(first, std::string::npos) << log.EntryText(0);
        EXPECT_EQ(xml.find(row, first + 1), std::string::npos) << log.EntryText(0);
    }
}

struct UnreportedCase {
    const char* why;
    std::vector<std::string> arguments;
};

// Both cases answer 1, say nothing about the reporter on stderr and leave the shared log empty.
TEST_F(PublicHeader, NothingIsReportedWithoutAnExceptionOrForAnAbort) {
    const UnreportedCase cases[] = {
        {"outside a catch block", {"no-current"}},
        {"an EAbort", {"by-name", "EAbort", "Only stops the operation"}},
    };
    for (const UnreportedCase& c : cases) {
        SCOPED_TRACE(c.why);
        const ProcessResult result = Run(c.arguments);
        EXPECT_EQ(result.output, "answer 1\n") << result.errors;
        EXPECT_FALSE(Contains(result.errors, "RudevuDid"));
        EXPECT_EQ(Log().EntryCount(), 0);
    }
}

// The notify line gives, in order: type, message, ancestry, handled mark 0, the thread, a raise
// address, and a report text that already holds the message. The three rejected names (empty,
// holding '=', holding a newline) each answer 1 with an explanation, which the next good Add
// clears. "notified 1" shows that the second report was not heard.
TEST_F(PublicHeader, AListenerSeesTheRecordAndAddsCustomDataUntilItIsRemoved) {
    const ProcessResult result = Run({"listener"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output,
              "notify std::runtime_error|Caught with a listener|std::runtime_error,std::exception|"
              "0|this thread|address|report\n"
              "bad name 1 explained, then cleared\nbad name 1 explained, then cleared\n"
              "bad name 1 explained, then cleared\n"
              "first 0\nsecond 0\nnotified 1\n");
    const TLogFile log = Log();
    ASSERT_EQ(log.EntryCount(), 2);
    const std::string withListener = log.EntryText(0);
    EXPECT_TRUE(Contains(withListener, "Custom Information")) << withListener;
    EXPECT_TRUE(Contains(withListener, "Shelf")) << withListener;
    EXPECT_TRUE(Contains(withListener, ": B4\r\n")) << withListener;
    // The CR LF inside the value shows up as two spaces, so the custom line stays one line.
    EXPECT_TRUE(Contains(withListener, ": two  lines\r\n")) << withListener;
    EXPECT_FALSE(Contains(withListener, "Bad")) << withListener;
    EXPECT_TRUE(Contains(withListener, ": clears the error\r\n")) << withListener;
    EXPECT_FALSE(Contains(log.EntryText(1), "Custom Information")) << log.EntryText(1);
}

// The probe sets BehaviourFlags to 344, which is 88 | 0x0100. Because of that, the
// handled-exception listener sees mark 1 when the handler ends. "set 0" comes afterwards because
// the probe prints the status only after the catch.
TEST_F(PublicHeader, AnExceptionReportedAtTheEndOfItsHandlerCarriesTheHandledMark) {
    const ProcessResult result = Run({"handled-mark"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "handled notify 1\nset 0\n");
    EXPECT_EQ(Log().EntryCount(), 1);
}

// The listener hears only the first report, yet both reports still reach the log.
TEST_F(PublicHeader, AListenerMayRemoveItselfInItsCallback) {
    const ProcessResult result = Run({"removes-itself"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "one shot\ndone\n");
    EXPECT_EQ(Log().EntryCount(), 2);
}

// Each answer is status, then value. For example, SmtpPort starts at 25; after 2525 is set, the
// values 70000 and "many" are refused with 3 and 2525 stays. The two-byte buffer answers 4 with
// the needed length 4 and leaves "x" untouched. The probe splits at the first '=', so
// "Smtp=Port=1" asks for an unknown name "Smtp".
TEST_F(PublicHeader, OptionsAreReadAndChangedByTheirNames) {
    struct Step {
        const char* operation;
        const char* answer;  // what the probe prints after " -> "
    };
    // In order: each step sees what the ones before it changed.
    static constexpr Step kSteps[] = {
        {"get:SmtpPort", "0 25"},
        {"set:SmtpPort=2525", "0"},
        {"get:SmtpPort", "0 2525"},
        {"set:SmtpPort=70000", "3"},
        {"set:SmtpPort=many", "3"},
        {"get:SmtpPort", "0 2525"},
        {"small:SmtpPort", "4 4 x"},
        {"get:NoSuchOption", "2 (unchanged)"},
        {"set:NoSuchOption=1", "2"},
        {"set:ReporterActive=0", "2"},
        {"set:Smtp=Port=1", "2"},
        {"set:CustomTexts[3]=Line one\\r\\nline two", "0"},
        {"get:CustomTexts[3]", "0 Line one\\r\\nline two"},
        {"set:CustomTexts[3]=bad \\q", "3"},
        {"get:CustomTexts[158]", "2 (unchanged)"},
        {"set:ExceptionFilters[0]=1,EPaperJam,Out of paper\\, again,0,3,2,0", "0"},
        {"get:ExceptionFilters[0]", "0 1,EPaperJam,Out of paper\\, again,0,3,2,0"},
        {"get:ExceptionFilters[1]", "2 (unchanged)"},
        {"set:ExceptionFilters[5]=1,E,,0,0,0,0", "2"},
        {"set:ExceptionFilters[0]=1,EPaperJam", "3"},
        {"get:ExceptionFilters", "2 (unchanged)"},
        {"set:ExceptionFilters=", "0"},
        {"get:ExceptionFilters[0]", "2 (unchanged)"},
        {"set:MailSubject=", "0"},
        {"get:MailSubject", "0 "},
    };
    // The "\\r\\n" in the steps reaches the program as backslash sequences, and the get step must
    // return them unchanged.
    std::vector<std::string> arguments{"options"};
    std::string expected;
    for (const Step& step : kSteps) {
        arguments.emplace_back(step.operation);
        expected += std::string(step.operation) + " -> " + step.answer + "\n";
    }
    const ProcessResult result = Run(arguments);
    ASSERT_EQ(result.status, 0) << result.errors;
    // Line by line, so that a difference names its step.
    std::size_t start = 0, expectedStart = 0;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.operation);
        const std::size_t end = result.output.find('\n', start);
        const std::size_t expectedEnd = expected.find('\n', expectedStart);
        EXPECT_EQ(result.output.substr(start, end - start),
                  expected.substr(expectedStart, expectedEnd - expectedStart));
        start = end == std::string::npos ? result.output.size() : end + 1;
        expectedStart = expectedEnd + 1;
    }
    // The whole comparison also catches extra lines beyond the last step.
    EXPECT_EQ(result.output, expected);
}

// Once LogFile is moved, the next report goes only to the new file, and the default log stays
// empty.
TEST_F(PublicHeader, AChangedOptionHoldsForTheNextReport) {
    const std::string moved = folder.Path() + "moved.rdl";
    const ProcessResult result = Run({"options", "set:LogFile=" + moved, "report"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "set:LogFile=" + moved + " -> 0\nreport -> 0\n");
    EXPECT_EQ(TLogFile(moved, true).EntryCount(), 1);
    EXPECT_EQ(Log().EntryCount(), 0);
}

// A copy of the probe without its stored block: the reporter it carries is inert.
TEST_F(PublicHeader, AnInertReporterReportsNothingAndHasNoOptions) {
    const std::string inert = folder.Path() + "inert_probe";
    const ProcessResult copied = RunProcess(
        OBJCOPY_PROGRAM, {"--remove-section", "RDDATA", PROBE_PROGRAM, inert}, folder.Path());
    ASSERT_EQ(copied.status, 0) << copied.errors;
    const ProcessResult result = Run({"inert"}, inert);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "get 5\nset 5\nreport 1\nby name 1\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "data/RudevuDid/inert_probe.rdl"));
}

// The version the C unit prints must equal RUDEVUDID_VERSION as this test sees it. Only the first
// report, made while the listener was added, carries the "Language: C" custom line.
TEST_F(PublicHeader, ACProgramReachesTheReporter) {
    const ProcessResult result = Run({"c"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "c: version " + std::to_string(RUDEVUDID_VERSION) +
                                 ", answers 0 0, notified 1 ETrayEmpty\n");
    const TLogFile log = Log();
    ASSERT_EQ(log.EntryCount(), 2);
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "ETrayEmpty");
    EXPECT_EQ(log.GetEntryItem("2.6", 1), "Still no labels.");
    EXPECT_TRUE(Contains(log.EntryText(0), ": C\r\n")) << log.EntryText(0);
    EXPECT_FALSE(Contains(log.EntryText(1), "Custom Information"));
}

}  // namespace
}  // namespace rudevudid::capture
