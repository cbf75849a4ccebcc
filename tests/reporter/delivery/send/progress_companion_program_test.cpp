// The send progress through the built companion program on Qt's offscreen platform: a sending
// whose companion shows the window, cannot show it, or is killed in the middle.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery/send/send_test_fixture.h"
#include "reporter/outputs/dialogs/companion_presenter.h"
#include "reporter/outputs/send/companion_send_presenter.h"

namespace rudevudid::delivery {
namespace {

using testing::ScopedEnvironment;
using testing::SmtpTestServer;

// Passes everything on; kills the companion just before the first step's text.
class KillingCompanion : public SendPresenter {
  public:
    // Forwards every call to inner. kill chooses whether the companion with process id companion
    // is killed, and that happens at most once, because kill_ is cleared on the first
    // ProgressText.
    KillingCompanion(SendPresenter& inner, pid_t companion, bool kill)
        : inner_(inner), companion_(companion), kill_(kill) {}

    void ShowProgress(bool foreground) override { inner_.ShowProgress(foreground); }
    void ProgressText(const std::string& text) override {
        if (kill_) {
            kill_ = false;
            ::kill(companion_, SIGKILL);
            // Dead, its socket closed; CompanionProcess still reaps it.
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(companion_), &info, WEXITED | WNOWAIT);
        }
        // In the kill case, waitid above has already blocked until the companion exited, so this
        // first text always goes to a companion that is gone.
        inner_.ProgressText(text);
    }
    void ProgressBar(int percent) override { inner_.ProgressBar(percent); }
    void CloseProgress() override { inner_.CloseProgress(); }
    void ShowMessage(const std::string& caption, const std::string& text,
                     SendMessageIcon icon) override {
        inner_.ShowMessage(caption, text, icon);
    }
    bool CopyToClipboard(const std::string& text) override { return inner_.CopyToClipboard(text); }

  private:
    SendPresenter& inner_;
    pid_t companion_;
    bool kill_;
};

class ProgressInCompanionProgram : public testing::SendFlowTest {};

TEST_F(ProgressInCompanionProgram, TheSendingSucceedsWhateverBecomesOfTheWindow) {
    SmtpTestServer server;
    options.SetMailMethod(2);
    options.SetSmtpPort(server.Port());
    // The cases share one SMTP server, and each must add exactly one mail to it, checked as mail
    // number ++mails.
    static constexpr struct {
        const char* name;
        bool display;
        bool kill;
        bool showResult;
        const char* onStandardError;  // nullptr: no progress line at all
    } kCases[] = {
        {"window shown", true, false, false, nullptr},
        {"no display", false, false, false, "Send. Message 1/1: Connecting with server...\n"},
        // The result box cannot be shown either: its text goes to standard error.
        {"companion killed", true, true, true,
         "Send. Message 1/1: Connecting with server...\nSend. Message 1/1: Connected with "
         "server.\n"},
    };
    int mails = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        options.SetSendFlags(capture::kSendShowProgress |
                             (c.showResult ? capture::kSendShowResult : 0));
        std::unique_ptr<CompanionProcess> process;
        if (c.display) {
            process = std::make_unique<CompanionProcess>(RUDEVUDID_UI_PROGRAM);
        } else {
            // With these variables emptied while the companion starts, it has no display to open,
            // so this case expects the progress lines on standard error.
            const ScopedEnvironment platform("QT_QPA_PLATFORM", "");
            const ScopedEnvironment x11("DISPLAY", "");
            const ScopedEnvironment wayland("WAYLAND_DISPLAY", "");
            process = std::make_unique<CompanionProcess>(RUDEVUDID_UI_PROGRAM);
        }
        // The process id and socket are read before process is moved into the presenter, which
        // leaves the pointer empty.
        const pid_t pid = process->Pid();
        const int socket = process->Socket();
        std::vector<std::string> texts(capture::kCustomTextCount);
        texts[kTextSend] = "Send.";
        // The last check looks for "Information." on standard error and expects it only in the
        // case that sets kSendShowResult.
        texts[0] = "Information.";
        CompanionSendPresenter companion(
            std::make_unique<CompanionPresenter>(socket, std::move(process)), texts);
        // Wrapping the companion's presenter lets the kill fall in the middle of the sending,
        // after the window is shown and before the first step's text.
        KillingCompanion presenter(companion, pid, c.kill);

        ::testing::internal::CaptureStderr();
        const SendOutcome outcome = SendReportNow(request, presenter);
        const std::string written = ::testing::internal::GetCapturedStderr();

        // Every case must deliver its mail, whatever became of the window; on failure the last
        // warning's message is printed.
        EXPECT_TRUE(outcome.delivered) << capture::LastWarning().message;
        EXPECT_TRUE(server.Mail(++mails));
        if (c.onStandardError == nullptr) {
            EXPECT_EQ(written.find("Send."), std::string::npos) << written;
        } else {
            EXPECT_NE(written.find(c.onStandardError), std::string::npos) << written;
            // In both cases that write progress lines to standard error, the bar's final 100
            // percent must appear there too.
            EXPECT_NE(written.find("Send. 100%\n"), std::string::npos) << written;
        }
        EXPECT_EQ(written.find("Information.") != std::string::npos, c.showResult) << written;
    }
}

}  // namespace
}  // namespace rudevudid::delivery
