// The send progress window of the built companion on a real X server (Xvfb, no window manager),
// looked at with xdotool: where it opens, its size, and that it goes when the sender closes it.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "reporter/config/options/module_options.h"
#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/outputs/dialogs/companion_presenter.h"
#include "reporter/outputs/send/companion_send_presenter.h"
#include "reporter/outputs/send/send_flow.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"
#include "reporter/support/x_server.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::RunProcess;
using testing::ScopedEnvironment;

class ProgressUnderX : public ::testing::Test {
  protected:
    // Runs xdotool against this test's X server, in the temporary folder and with a time limit of
    // seconds, and returns only what it printed.
    std::string Tool(const std::vector<std::string>& arguments, int seconds = 60) const {
        return RunProcess("/usr/bin/xdotool", arguments, folder.Path(), {{"DISPLAY", x.Display()}},
                          seconds)
            .output;
    }

    // The visible windows titled "Send.".
    std::string SendWindows() const {
        return Tool({"search", "--onlyvisible", "--name", "^Send\\.$"});
    }

    // Parses the KEY=value lines printed by --shell into a map. Lines without '=' are skipped, and
    // atoi turns a value that is not a number into 0.
    std::map<std::string, int> Geometry(const std::string& window) const {
        std::istringstream lines(Tool({"getwindowgeometry", "--shell", window}));
        std::map<std::string, int> values;
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) {
                values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
            }
        }
        return values;
    }

    rudevudid::testing::TempFolder folder;
    rudevudid::testing::XServer x;  // 1024 x 768
};

TEST_F(ProgressUnderX, OpensInFrontOrInTheCornerAndClosesWhenTheSenderSays) {
    std::unique_ptr<CompanionProcess> process;
    {
        // The companion is started while DISPLAY points at the test's X server and Qt is told to
        // use xcb.
        const ScopedEnvironment display("DISPLAY", x.Display());
        const ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
        process = std::make_unique<CompanionProcess>(RUDEVUDID_UI_PROGRAM);
    }
    const int socket = process->Socket();
    std::vector<std::string> texts(capture::kCustomTextCount);
    texts[kTextSend] = "Send.";
    CompanionSendPresenter presenter(
        std::make_unique<CompanionPresenter>(socket, std::move(process)), texts);

    // Without a window manager there is no frame: the client area stands where the outer
    // window of 267 x 79 would.
    static constexpr struct {
        bool foreground;
        int x, y;
    } kCases[] = {{true, 378, 344}, {false, 757, 689}};
    // Both cases use the same presenter and companion, so the first case's window must be gone
    // before the second case searches for one.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.foreground ? "foreground" : "background");
        ::testing::internal::CaptureStderr();
        presenter.ShowProgress(c.foreground);
        presenter.ProgressText("Message 1/2: Connecting with server...");
        presenter.ProgressBar(40);
        const std::string written = ::testing::internal::GetCapturedStderr();
        // Nothing titled "Send." on standard error shows that the progress went to the window
        // rather than to text lines.
        EXPECT_EQ(written.find("Send."), std::string::npos) << written;

        // --sync makes xdotool wait until a matching visible window exists, here with a longer
        // limit of 120 seconds. Only the first window id printed is used.
        const std::string found =
            Tool({"search", "--sync", "--onlyvisible", "--name", "^Send\\.$"}, 120);
        const std::string window = found.substr(0, found.find('\n'));
        ASSERT_FALSE(window.empty());
        const auto at = Geometry(window);
        EXPECT_EQ(at.at("WIDTH"), 261);
        EXPECT_EQ(at.at("HEIGHT"), 55);
        EXPECT_EQ(at.at("X"), c.x);
        EXPECT_EQ(at.at("Y"), c.y);

        presenter.CloseProgress();
        // The window may take a while to go, so the search is repeated every 100 ms for up to 60
        // seconds before the final check.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!SendWindows().empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(SendWindows().empty());
    }
}

}  // namespace
}  // namespace rudevudid::delivery
