// The send progress window end to end inside one process: the send flow on its own thread talks
// through a socket pair to the companion's conversation, whose windows run on the main thread.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QJsonDocument>
#include <QTest>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery/send/send_test_fixture.h"
#include "reporter/outputs/dialogs/companion_presenter.h"
#include "reporter/outputs/dialogs/companion_protocol.h"
#include "reporter/outputs/send/companion_send_presenter.h"
#include "reporter/ui/companion.h"
#include "reporter/ui/reporter_channel.h"

namespace rudevudid::delivery {
namespace {

using testing::SmtpTestServer;

QApplication& Application() {
    static int argc = 1;
    static char name[] = "progress_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

std::vector<std::string> SendTexts() {
    std::vector<std::string> texts(capture::kCustomTextCount);
    texts[kTextSend] = "Send.";
    return texts;
}

// The companion's side of a socket pair, with a record of what its progress window showed
// after each progress message had been handled.
class ProgressThroughCompanion : public testing::SendFlowTest {
  protected:
    ProgressThroughCompanion() {
        Application();
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        reporterEnd = pair[0];
        channel = std::make_unique<ui::ReporterChannel>(pair[1]);
        companion = std::make_unique<ui::Companion>(channel.get(), true);
        // Connected after the companion: runs once it has handled the message.
        QObject::connect(channel.get(), &ui::ReporterChannel::MessageReceived,
                         [this](const QJsonObject& message) { Record(message); });
    }
    ~ProgressThroughCompanion() override {
        companion.reset();
        channel.reset();
        ::close(reporterEnd);
    }

    void Record(const QJsonObject& message) {
        const QString type = message.value("type").toString();
        ui::ProgressWindow* window = companion->Progress();
        if (type == "show" && window) {
            seen.push_back(std::string(window->Foreground() ? "shown" : "shown background") + " " +
                           window->windowTitle().toStdString() + " " +
                           (window->isVisible() ? "visible" : "hidden"));
        } else if (type.startsWith("progress-update") && window) {
            seen.push_back(window->Text().toStdString() + " | " +
                           std::to_string(window->Percent()));
        } else if (type == "progress-close") {
            seen.push_back(window ? "still open" : "closed");
        }
    }

    // Runs `work` on a thread of its own while the companion's windows run here.
    template <typename Work>
    auto WhileCompanionRuns(Work work) {
        auto result = std::async(std::launch::async, work);
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            Application().processEvents(QEventLoop::AllEvents, 20);
        }
        return result.get();
    }

    int reporterEnd = -1;
    std::unique_ptr<ui::ReporterChannel> channel;
    std::unique_ptr<ui::Companion> companion;
    std::vector<std::string> seen;
};

TEST_F(ProgressThroughCompanion, TheWindowShowsEachStepOfAnSmtpSending) {
    SmtpTestServer server;
    options.SetMailMethod(2);
    options.SetSmtpPort(server.Port());
    static constexpr struct {
        std::uint16_t sendFlags;
        const char* shown;
    } kCases[] = {
        {capture::kSendShowProgress, "shown Send. visible"},
        {capture::kSendShowProgress | capture::kSendInThread, "shown background Send. visible"},
    };
    int mails = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shown);
        seen.clear();
        options.SetSendFlags(c.sendFlags);
        CompanionSendPresenter presenter(std::make_unique<CompanionPresenter>(reporterEnd, nullptr),
                                         SendTexts());
        ::testing::internal::CaptureStderr();
        const SendOutcome outcome =
            WhileCompanionRuns([&] { return SendReportNow(request, presenter); });
        const std::string lines = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(outcome.delivered) << capture::LastWarning().message;
        ASSERT_TRUE(server.Mail(++mails));
        // The progress went to the window, not to standard error.
        EXPECT_EQ(lines.find("Send."), std::string::npos) << lines;
        // The close is the last message; let the companion handle it.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !seen.empty() && seen.back() == "closed"; }, 60000))
            << ::testing::PrintToString(seen);

        ASSERT_GE(seen.size(), 5u);
        EXPECT_EQ(seen.front(), c.shown);
        std::vector<std::string> texts;
        for (const std::string& entry : seen) {
            const std::string text = entry.substr(0, entry.find(" | "));
            if (entry.find(" | ") != std::string::npos && (texts.empty() || texts.back() != text)) {
                texts.push_back(text);
            }
        }
        // The bar is set back to 0 before the first step has a text.
        EXPECT_EQ(texts, (std::vector<std::string>{"", "Message 1/1: Connecting with server...",
                                                   "Message 1/1: Connected with server.",
                                                   "Message 1/1: Sending message..."}));
        EXPECT_EQ(seen[seen.size() - 2], "Message 1/1: Sending message... | 100");
    }
}

// A companion that answers the opening and then reads nothing more: the sender goes on.
TEST_F(ProgressThroughCompanion, UpdatesNeverWaitForACompanionThatStoppedReading) {
    companion.reset();
    channel.reset();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int stalled = pair[1];
    const std::string answer = "{\"type\":\"result\",\"id\":1,\"shown\":true}\n";
    ASSERT_EQ(::write(stalled, answer.data(), answer.size()), ssize_t(answer.size()));
    CompanionPresenter window(pair[0], nullptr);

    auto updates = std::async(std::launch::async, [&] {
        EXPECT_TRUE(window.OpenProgress(true, capture::DialogContent{}));
        for (int step = 0; step < 100000; ++step) {
            EXPECT_TRUE(window.UpdateProgress(
                "Message 1/1: Sending message... " + std::to_string(step), step % 101));
        }
    });
    ASSERT_EQ(updates.wait_for(std::chrono::seconds(120)), std::future_status::ready)
        << "an update waited for the companion";
    updates.get();

    // The companion reads again: every line that arrives is whole, and the close comes last.
    std::atomic<bool> closed = false;
    std::thread reader([&] {
        std::string buffer, last;
        char chunk[65536];
        for (ssize_t got; (got = ::read(stalled, chunk, sizeof chunk)) > 0;) {
            buffer.append(chunk, std::size_t(got));
            for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                const auto message = nlohmann::json::parse(buffer.substr(0, end), nullptr, false);
                EXPECT_TRUE(message.is_object()) << buffer.substr(0, end);
                last = TextField(message, "type");
                buffer.erase(0, end + 1);
            }
        }
        EXPECT_TRUE(buffer.empty());
        closed = last == "progress-close";
    });
    window.CloseProgress();
    ::close(pair[0]);
    reader.join();
    ::close(stalled);
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace rudevudid::delivery
