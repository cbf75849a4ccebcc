// The reporter's windows whole: a real X server (Xvfb), the companion program of this build, a
// program that carries the reporter and fails, driven with real X input (xdotool) and looked at
// through a screenshot (ImageMagick's import). What reaches the pipeline is read from what the
// program prints, its exit status and its log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "reporter/handling/log/log_file.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"
#include "reporter/support/x_server.h"

namespace rudevudid::testing {
namespace {

using capture::TLogFile;
using rudevudid::testing::ChildProcess;
using rudevudid::testing::ProcessResult;
using rudevudid::testing::ReadAll;
using rudevudid::testing::RunProcess;
using rudevudid::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kCaption = "^Error occurred$";

struct Rgb {
    int r = -1, g = -1, b = -1;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// One X server, one folder, and the tools that drive and look at the screen.
class Desk {
  public:
    std::map<std::string, std::string> Environment(
        const std::map<std::string, std::string>& more = {}) const {
        std::map<std::string, std::string> environment = {
            {"DISPLAY", x.Display()},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", "xcb"},
            {"XDG_DATA_HOME", folder.Path() + "data"},
            {"RUDEVUDID_UI", COMPANION_PROGRAM},
            {"_RudevuDidRestarts", ""},
        };
        for (const auto& [name, value] : more) {
            environment[name] = value;
        }
        return environment;
    }

    ChildProcess Start(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& more = {}) const {
        return ChildProcess(FAIL_PROGRAM, arguments, folder.Path(), Environment(more));
    }

    // Runs a tool of /usr/bin on this X server.
    ProcessResult Tool(const std::string& program, const std::vector<std::string>& arguments,
                       int seconds = 60) const {
        return RunProcess("/usr/bin/" + program, arguments, folder.Path(),
                          {{"DISPLAY", x.Display()}}, seconds);
    }

    // The visible windows titled like `title` (a regular expression).
    std::vector<std::string> Windows(const std::string& title) const {
        std::istringstream lines(
            Tool("xdotool", {"search", "--onlyvisible", "--name", title}).output);
        std::vector<std::string> windows;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) {
                windows.push_back(line);
            }
        }
        return windows;
    }

    // Waits (at most two minutes) for a visible window titled like `title`.
    std::string WaitForWindow(const std::string& title) const {
        const ProcessResult found =
            Tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", title}, 120);
        return found.output.substr(0, found.output.find('\n'));
    }

    // The process that shows `window`.
    std::string WindowPid(const std::string& window) const {
        return Tool("xdotool", {"getwindowpid", window}).output;
    }

    // Waits (at most a minute) until the process `pid` shows no visible window titled like
    // `title` (a later companion may get the same window id).
    bool WaitUntilGone(const std::string& title, const std::string& pid) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (;;) {
            bool shown = false;
            for (const std::string& window : Windows(title)) {
                shown = shown || WindowPid(window) == pid;
            }
            if (!shown) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Waits (at most a minute) until the clipboard holds something that contains `part`.
    std::string WaitForClipboard(const std::string& part) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::string content;
        while (content.find(part) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            content = Tool("xclip", {"-o", "-selection", "clipboard"}, 20).output;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return content;
    }

    // Real key presses into `window`, which gets the input focus first.
    void Keys(const std::string& window, const std::vector<std::string>& keys) const {
        Tool("xdotool", {"windowfocus", "--sync", window});
        std::vector<std::string> arguments = {"key", "--delay", "80"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        Tool("xdotool", arguments);
    }

    void Type(const std::string& window, const std::string& text) const {
        Tool("xdotool", {"windowfocus", "--sync", window});
        Tool("xdotool", {"type", "--delay", "40", text});
    }

    Geometry WindowGeometry(const std::string& window) const {
        std::istringstream lines(Tool("xdotool", {"getwindowgeometry", "--shell", window}).output);
        Geometry geometry;
        for (std::string line; std::getline(lines, line);) {
            const std::string value = line.substr(line.find('=') + 1);
            if (line.rfind("X=", 0) == 0)
                geometry.x = std::stoi(value);
            if (line.rfind("Y=", 0) == 0)
                geometry.y = std::stoi(value);
            if (line.rfind("WIDTH=", 0) == 0)
                geometry.width = std::stoi(value);
            if (line.rfind("HEIGHT=", 0) == 0)
                geometry.height = std::stoi(value);
        }
        return geometry;
    }

    // A screenshot of the whole screen, then the colour of the pixel at (x, y) of it.
    std::string Screenshot() const {
        const std::string file = folder.Path() + "screen.png";
        Tool("import", {"-window", "root", file});
        return file;
    }
    Rgb Pixel(const std::string& screenshot, int x, int y) const {
        const ProcessResult pixel = Tool(
            "convert",
            {screenshot, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-format",
             "%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]", "info:"});
        Rgb rgb;
        std::istringstream(pixel.output) >> rgb.r >> rgb.g >> rgb.b;
        return rgb;
    }

    // The first pixel of colour `hex` ("#0000FF") inside `area` of a screenshot, relative to the
    // area; (-1, -1) when there is none.
    std::pair<int, int> FindColour(const std::string& screenshot, const Geometry& area,
                                   const std::string& hex) const {
        const ProcessResult pixels =
            Tool("convert", {screenshot, "-crop",
                             std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                                 std::to_string(area.x) + "+" + std::to_string(area.y),
                             "+repage", "-depth", "8", "txt:-"});
        std::istringstream lines(pixels.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(hex) != std::string::npos) {
                int x = -1, y = -1;
                std::sscanf(line.c_str(), "%d,%d:", &x, &y);
                return {x, y};
            }
        }
        return {-1, -1};
    }

    std::string LogFile() const { return folder.Path() + "data/RudevuDid/fail_on_request.rdl"; }

    XServer x;
    TempFolder folder;
};

// The options that make every dialog offer everything it can: sending (a mail method, which
// nothing uses until delivery exists), the steps box, terminate at the first error.
std::vector<std::string> Options(const std::string& kind, const std::string& terminate,
                                 std::vector<std::string> more = {}) {
    std::vector<std::string> options = {"DialogKind=" + kind, "MailMethod=1", "ReportFlags=50",
                                        "TerminateOperation=" + terminate,
                                        "TerminateAfterErrors=0"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// Starts the program, waits for its dialog, closes it with `key` and waits for the program.
ProcessResult Dismissed(const Desk& desk, const std::vector<std::string>& arguments,
                        const std::string& key,
                        const std::map<std::string, std::string>& environment = {}) {
    ChildProcess program = desk.Start(arguments, environment);
    const std::string window = desk.WaitForWindow(kCaption);
    EXPECT_FALSE(window.empty());
    if (!window.empty()) {
        desk.Keys(window, {key});
    }
    return program.Wait(120);
}

// A case of a table that differs by the program's environment.
struct EnvironmentCase {
    const char* name;
    std::map<std::string, std::string> environment;
};

std::vector<std::string> With(std::vector<std::string> options, const std::string& what) {
    options.push_back(what);
    return options;
}

TEST(DialogsUnderX, TheClassicDialogsChoicesReachTheReportAndTheLog) {
    Desk desk;
    ChildProcess program = desk.Start(With(Options("2", "1"), "worker"));
    const std::string window = desk.WaitForWindow(kCaption);
    ASSERT_FALSE(window.empty());

    // The header band: white, framed in black, with the error bitmap at its right.
    const Geometry at = desk.WindowGeometry(window);
    EXPECT_EQ(at.width, 419 - 2 * 3);
    const std::string shot = desk.Screenshot();
    const Rgb white = desk.Pixel(shot, at.x + 395, at.y + 45);
    EXPECT_EQ(white.r + white.g + white.b, 3 * 255);
    const Rgb frame = desk.Pixel(shot, at.x, at.y + 25);
    EXPECT_EQ(frame.r + frame.g + frame.b, 0);
    const Rgb bitmap = desk.Pixel(shot, at.x + 372 + 6, at.y + 9 + 16);
    EXPECT_GT(bitmap.r, 150);
    EXPECT_LT(bitmap.g, 120);
    EXPECT_LT(bitmap.b, 120);

    // From the default button (Send): Don't Send, the terminate box, the steps, the e-mail.
    desk.Keys(window, {"Tab", "Tab", "space", "Tab"});
    desk.Type(window, "Printed formula 3 twice");
    desk.Keys(window, {"Tab"});
    desk.Type(window, "ana@farmacia.example");
    desk.Keys(window, {"Return"});  // the default button: Send

    const ProcessResult result = program.Wait(120);
    EXPECT_EQ(result.status, 1);  // terminated at the user's request
    EXPECT_THAT(result.output,
                HasSubstr("decided send=1 screenshot=1 copy=0 terminate=1 "
                          "email=[ana@farmacia.example] steps=[Printed formula 3 twice]"));
    EXPECT_THAT(result.output, HasSubstr("terminate event"));
    EXPECT_THAT(result.output, Not(HasSubstr("main goes on")));
    EXPECT_THAT(result.errors, Not(HasSubstr("RudevuDid 6.0.6")));  // the dialog showed it

    const TLogFile log(desk.LogFile(), true);
    ASSERT_EQ(log.EntryCount(), 1);
    EXPECT_EQ(log.GetEntryItem("3.3", 0), "ana@farmacia.example");
    const std::string report = log.EntryText(0);
    EXPECT_THAT(report, HasSubstr("Request:"));
    EXPECT_THAT(report, HasSubstr("Printed formula 3 twice"));
    // The companion remembers the address for the next time.
    EXPECT_THAT(ReadAll(desk.folder.Path() + "data/RudevuDid/RudevuDid.ini"),
                HasSubstr("ana@farmacia.example"));
}

// The classic dialog's "click here." (blue, 0,0,255) opens the detailed dialog in its place.
TEST(DialogsUnderX, TheClassicLinkLeadsToTheDetailedDialog) {
    Desk desk;
    ChildProcess program = desk.Start({"DialogKind=2", "worker"});
    const std::string classic = desk.WaitForWindow(kCaption);
    ASSERT_FALSE(classic.empty());
    const Geometry at = desk.WindowGeometry(classic);
    const auto [x, y] = desk.FindColour(desk.Screenshot(), at, "#0000FF");
    ASSERT_GE(x, 0) << "no link on the screen";
    desk.Tool("xdotool", {"mousemove", std::to_string(at.x + x + 1), std::to_string(at.y + y + 1),
                          "click", "1"});
    // The detailed dialog: the same caption, another size.
    std::string detailed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (detailed.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& window : desk.Windows(kCaption)) {
            if (desk.WindowGeometry(window).width != at.width) {
                detailed = window;
            }
        }
    }
    ASSERT_FALSE(detailed.empty());
    desk.Keys(detailed, {"Escape"});
    const ProcessResult result = program.Wait(120);
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("main goes on"));
    EXPECT_EQ(TLogFile(desk.LogFile(), true).EntryCount(), 1);
}

TEST(DialogsUnderX, TheDetailedDialogsBoxesRestartAndStepsReachThePipeline) {
    Desk desk;
    ChildProcess program = desk.Start(With(Options("3", "2"), "worker"));
    const std::string window = desk.WaitForWindow(kCaption);
    ASSERT_FALSE(window.empty());
    // Send and screenshot start ticked, copy not: untick the screenshot (only possible while
    // send is ticked) and send, tick copy, then Restart.
    desk.Keys(window, {"alt+a", "alt+s", "alt+c", "alt+r"});
    // The steps are asked for after the detailed dialog.
    const std::string request = desk.WaitForWindow("^Request$");
    ASSERT_FALSE(request.empty());
    desk.Keys(request, {"shift+Tab"});
    desk.Type(request, "Pressed F9 on the order");
    desk.Keys(request, {"Tab", "space"});
    // The copy box: the report, with the steps, on the clipboard, kept after the companion ends.
    EXPECT_THAT(desk.WaitForClipboard("RudevuDid 6.0.6"), HasSubstr("Pressed F9 on the order"));
    // Whatever keeps the clipboard (and the program's standard error) ends with the X server.
    desk.x.Stop();

    const ProcessResult result = program.Wait(120);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("decided send=0 screenshot=0 copy=1 terminate=1 email=[] "
                                         "steps=[Pressed F9 on the order]"));
    EXPECT_THAT(result.output, HasSubstr("restarted"));  // the new process started
    const TLogFile log(desk.LogFile(), true);
    ASSERT_EQ(log.EntryCount(), 1);
    EXPECT_THAT(log.EntryText(0), HasSubstr("Pressed F9 on the order"));
}

TEST(DialogsUnderX, TheHelpButtonsEventRunsInTheFailingThreadAndClosesTheDialog) {
    Desk desk;
    ChildProcess program =
        desk.Start(With(Options("2", "0", {"DialogFlags=911"}), "worker"));  // 399 | Help
    const std::string window = desk.WaitForWindow(kCaption);
    ASSERT_FALSE(window.empty());
    desk.Keys(window, {"alt+h"});
    const ProcessResult result = program.Wait(120);
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("help in the failing thread: yes"));
    // Closed by the event: the report stays to be sent, nothing terminates.
    EXPECT_THAT(result.output, HasSubstr("decided send=1 screenshot=1 copy=0 terminate=0"));
    EXPECT_THAT(result.output, HasSubstr("main goes on"));
}

TEST(DialogsUnderX, TheMessageBoxShowsTheMessage) {
    Desk desk;
    const ProcessResult result = Dismissed(desk, {"DialogKind=1", "worker"}, "Return");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("dialog done"));
    EXPECT_THAT(result.output, HasSubstr("main goes on"));
    EXPECT_EQ(TLogFile(desk.LogFile(), true).EntryCount(), 1);
}

// A fault is reported by the reporter's signal thread while the faulting thread waits in its
// handler; the dialog shows there too, and the process ends after it.
TEST(DialogsUnderX, AFaultsDialogShowsBeforeTheProcessEnds) {
    Desk desk;
    const ProcessResult result = Dismissed(desk, {"DialogKind=1", "segv"}, "Return");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("dialog done"));
    EXPECT_THAT(result.output, Not(HasSubstr("main goes on")));
    const TLogFile log(desk.LogFile(), true);
    ASSERT_EQ(log.EntryCount(), 1);
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "EAccessViolation");
}

// Two threads fail at the same moment: their dialogs come one after the other.
TEST(DialogsUnderX, TwoFailuresAtOnceShowOneDialogAtATime) {
    Desk desk;
    ChildProcess program = desk.Start({"DialogKind=2", "two"});
    for (int dialog = 0; dialog < 2; ++dialog) {
        SCOPED_TRACE(dialog);
        const std::string window = desk.WaitForWindow(kCaption);
        ASSERT_FALSE(window.empty());
        EXPECT_EQ(desk.Windows(kCaption).size(), 1u);
        const std::string companion = desk.WindowPid(window);
        desk.Keys(window, {"Escape"});
        ASSERT_TRUE(desk.WaitUntilGone(kCaption, companion));
    }
    const ProcessResult result = program.Wait(120);
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("main goes on"));
    EXPECT_EQ(TLogFile(desk.LogFile(), true).EntryCount(), 2);
}

// While the dialog is up, the program's Qt event loop keeps running: its timer ticks on.
TEST(DialogsUnderX, TheMainThreadsEventsFlowWhileTheDialogIsUp) {
    Desk desk;
    const std::string ticks = desk.folder.Path() + "ticks";
    ChildProcess program = desk.Start({"DialogKind=1", "qt"}, {{"FAIL_TICK_FILE", ticks}});
    const std::string window = desk.WaitForWindow(kCaption);
    ASSERT_FALSE(window.empty());
    const auto count = [&] {
        const std::string text = ReadAll(ticks);
        return std::count(text.begin(), text.end(), '\n');
    };
    const auto before = count();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (count() < before + 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(count(), before + 3);
    EXPECT_EQ(desk.Windows(kCaption).size(), 1u);  // still up
    desk.Keys(window, {"Return"});
    const ProcessResult result = program.Wait(120);
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("dialog done"));
    EXPECT_THAT(result.output, HasSubstr("main goes on"));
}

// What the companion cannot show, the console form on standard error shows: the message, then
// the report; the log has it and the program goes on at once.
TEST(DialogsUnderX, WithoutTheCompanionTheFailureGoesToStandardError) {
    Desk desk;
    const EnvironmentCase cases[] = {
        {"missing companion", {{"RUDEVUDID_UI", desk.folder.Path() + "no/rudevudid-ui"}}},
        {"no X server", {{"DISPLAY", ":4999"}}},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(desk.LogFile().c_str());
        ChildProcess program = desk.Start({"DialogKind=2", "worker"}, c.environment);
        const ProcessResult result = program.Wait(120);
        EXPECT_EQ(result.status, 0);
        EXPECT_THAT(result.errors, HasSubstr("Label printer jammed 1.\nRudevuDid 6.0.6\r\n"));
        EXPECT_THAT(result.output, HasSubstr("main goes on"));
        EXPECT_EQ(TLogFile(desk.LogFile(), true).EntryCount(), 1);
    }
}

TEST(DialogsUnderX, ACompanionKilledMidDialogLeavesTheReportOnStandardError) {
    Desk desk;
    ChildProcess program = desk.Start({"DialogKind=3", "MailMethod=1", "worker"});
    const std::string window = desk.WaitForWindow(kCaption);
    ASSERT_FALSE(window.empty());
    const std::string pid = desk.WindowPid(window);
    ASSERT_GT(std::atoi(pid.c_str()), 0);
    ASSERT_EQ(kill(std::atoi(pid.c_str()), SIGKILL), 0);
    const ProcessResult result = program.Wait(120);
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.errors, HasSubstr("Label printer jammed 1.\nRudevuDid 6.0.6\r\n"));
    // As when no dialog answers: the report stays to be sent.
    EXPECT_THAT(result.output, HasSubstr("decided send=1"));
    EXPECT_EQ(TLogFile(desk.LogFile(), true).EntryCount(), 1);
}

// A report of more than 10 MB and a message of bytes that are no UTF-8, with control
// characters, still reach the detailed dialog, and the log.
TEST(DialogsUnderX, LargeReportsAndBadMessagesAreShown) {
    const EnvironmentCase cases[] = {
        {"10 MB report", {{"FAIL_CUSTOM_BYTES", "10485760"}}},
        {"bad message", {{"FAIL_MESSAGE", "Bad \xff\xfe bytes\x1b[31m\r\x07 end"}}},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        const ProcessResult result =
            Dismissed(desk, {"DialogKind=3", "worker"}, "Escape", c.environment);
        EXPECT_EQ(result.status, 0);
        EXPECT_THAT(result.output, HasSubstr("main goes on"));
        const TLogFile log(desk.LogFile(), true);
        ASSERT_EQ(log.EntryCount(), 1);
    }
}

}  // namespace
}  // namespace rudevudid::testing
