// The dialog client against a fake companion: the other end of a socket pair, played by a
// thread of the test that reads the reporter's requests and answers as the companion would.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "reporter/outputs/dialogs/companion_presenter.h"
#include "reporter/outputs/dialogs/json_lines.h"

namespace rudevudid::delivery {
namespace {

using capture::DialogAnswer;
using capture::DialogContent;
using capture::DialogShowing;
using capture::DialogUnavailable;
using nlohmann::json;

// A presenter on one end of a socket pair and a fake companion on the other, which `script`
// plays on a thread of its own. `script` gets the companion's end; closing it is what a
// companion that dies does.
class FakeCompanion {
  public:
    explicit FakeCompanion(std::function<void(JsonLines&, int fd)> script,
                           std::chrono::milliseconds margin = CompanionPresenter::kAnswerMargin) {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        own = pair[0];
        peer = pair[1];
        presenter = std::make_unique<CompanionPresenter>(own, nullptr, margin);
        thread = std::thread([this, script] {
            JsonLines lines(peer);
            script(lines, peer);
        });
    }
    ~FakeCompanion() {
        thread.join();
        close(own);
        if (peer >= 0) {
            close(peer);
        }
    }
    std::unique_ptr<CompanionPresenter> presenter;
    int own = -1, peer = -1;
    std::thread thread;
};

json Next(JsonLines& lines) {
    const auto message = lines.Receive(JsonLines::Clock::now() + std::chrono::seconds(30));
    return message ? *message : json();
}

DialogShowing Classic() {
    DialogShowing showing;
    showing.dialog = "classic";
    showing.beep = true;
    showing.choices.SendReport = true;
    return showing;
}

TEST(CompanionPresenter, ShowsAndTakesTheResult) {
    json request;
    FakeCompanion fake([&](JsonLines& lines, int) {
        request = Next(lines);
        lines.Send({{"type", "result"},
                    {"id", request["id"]},
                    {"shown", true},
                    {"painted", true},
                    {"kind", 3},
                    {"choices", {{"sendReport", false}, {"copyToClipboard", true}}},
                    {"terminateRequested", true},
                    {"email", "ana@farmacia.example"},
                    {"steps", "Printed formula 3"}});
    });
    DialogContent content;
    content.texts = {"Information.", "Question.", "Error.", "Error occurred"};
    content.message = "Printer on fire.";
    content.dialogFlags = 0x0208;
    content.autoCloseSeconds = 30;
    const DialogAnswer answer = fake.presenter->Show(Classic(), content, {});

    EXPECT_EQ(request["type"], "show");
    EXPECT_EQ(request["dialog"], "classic");
    EXPECT_EQ(request["beep"], true);
    EXPECT_EQ(request["message"], "Printer on fire.");
    EXPECT_EQ(request["texts"][3], "Error occurred");
    EXPECT_EQ(request["dialogFlags"], 0x0208);
    EXPECT_EQ(request["autoCloseSeconds"], 30);
    EXPECT_EQ(request["choices"]["sendReport"], true);
    EXPECT_FALSE(request.contains("general"));  // the pages go only to the detailed dialog

    EXPECT_TRUE(answer.shown);
    EXPECT_TRUE(answer.painted);
    EXPECT_EQ(answer.kind, capture::kDialogDetailed);
    EXPECT_FALSE(answer.choices.SendReport);
    EXPECT_TRUE(answer.choices.CopyToClipboard);
    EXPECT_FALSE(answer.choices.AttachScreenshot);  // missing: as it was sent
    EXPECT_TRUE(answer.terminateRequested);
    EXPECT_EQ(answer.email, "ana@farmacia.example");
    EXPECT_EQ(answer.steps, "Printed formula 3");
}

TEST(CompanionPresenter, TheHelpButtonRunsItsEventAndAnswersTheCloseFlag) {
    json replies[2];
    FakeCompanion fake([&](JsonLines& lines, int) {
        const json request = Next(lines);
        for (json& reply : replies) {
            lines.Send({{"type", "event"}, {"id", 7}, {"event", "customButton"}});
            reply = Next(lines);
        }
        lines.Send({{"type", "result"}, {"id", request["id"]}, {"shown", true}, {"painted", true}});
    });
    int clicks = 0;
    const DialogAnswer answer =
        fake.presenter->Show(Classic(), DialogContent(), [&] { return ++clicks == 2; });
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(replies[0], json({{"type", "event-reply"}, {"id", 7}, {"closeDialog", false}}));
    EXPECT_EQ(replies[1]["closeDialog"], true);
    EXPECT_TRUE(answer.shown);
}

// What a companion may send that is no answer to this showing: skipped, the wait goes on.
TEST(CompanionPresenter, SkipsWhatIsNoAnswer) {
    FakeCompanion fake([&](JsonLines& lines, int fd) {
        const json request = Next(lines);
        const std::string noise =
            "not json\n[1,2]\n{\"type\":\"result\",\"id\":\"one\",\"shown\":true}\n"
            "{\"type\":\"result\",\"id\":999,\"shown\":true}\n{\"type\":\"hello\"}\n"
            "{\"type\":\"result\",\"id\":" +
            request["id"].dump() + ",\"shown\":true,\"painted\":\"yes\",\"kind\":\"3\"}\n";
        ASSERT_EQ(write(fd, noise.data(), noise.size()), static_cast<ssize_t>(noise.size()));
    });
    const DialogAnswer answer = fake.presenter->Show(Classic(), DialogContent(), {});
    EXPECT_TRUE(answer.shown);
    EXPECT_FALSE(answer.painted);  // mistyped fields take their defaults
    EXPECT_EQ(answer.kind, capture::kDialogNone);
    EXPECT_TRUE(answer.choices.SendReport);
}

TEST(CompanionPresenter, ACompanionThatDiesMidDialogEndsTheWait) {
    FakeCompanion fake([&](JsonLines& lines, int fd) {
        Next(lines);
        lines.Send({{"type", "event"}, {"id", 1}, {"event", "somethingElse"}});
        Next(lines);
        shutdown(fd, SHUT_RDWR);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(fake.presenter->Show(Classic(), DialogContent(), {}), DialogUnavailable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Asking again finds it gone at once.
    EXPECT_THROW(fake.presenter->Show(Classic(), DialogContent(), {}), DialogUnavailable);
}

TEST(CompanionPresenter, ASilentCompanionIsGivenUpAfterTheAutoCloseTime) {
    bool stop = false;
    FakeCompanion fake(
        [&](JsonLines& lines, int) {
            while (!lines.Closed() && !stop) {
                lines.Receive(JsonLines::Clock::now() + std::chrono::milliseconds(100));
            }
        },
        std::chrono::milliseconds(200));
    DialogContent content;
    content.autoCloseSeconds = 1;
    EXPECT_THROW(fake.presenter->Show(Classic(), content, {}), DialogUnavailable);
    stop = true;
}

// A report of 10 MB and a message that is no valid UTF-8 and carries control characters reach
// the companion as JSON it can read: the bytes that are no UTF-8 replaced, the rest as they were.
TEST(CompanionPresenter, LargeReportsAndBadTextsTravelAsValidJson) {
    json request;
    FakeCompanion fake([&](JsonLines& lines, int) {
        request = Next(lines);
        lines.Send({{"type", "result"}, {"id", request["id"]}, {"shown", true}});
    });
    DialogContent content;
    content.general = std::string(10 << 20, 'r');
    content.message = "Bad \xff\xfe bytes\x1b[31m\r\nnext";
    capture::DialogListRow row;
    row.columns = {"0000000000401000", "emitdav"};
    row.icon = 3;
    content.callStack = {row};
    DialogShowing showing;
    showing.dialog = "detailed";
    EXPECT_TRUE(fake.presenter->Show(showing, content, {}).shown);
    ASSERT_TRUE(request.is_object());
    EXPECT_EQ(request["general"].get<std::string>().size(), std::size_t{10} << 20);
    EXPECT_EQ(request["message"], "Bad \xef\xbf\xbd\xef\xbf\xbd bytes\x1b[31m\r\nnext");
    EXPECT_EQ(request["callStack"][0],
              json({{"kind", "row"}, {"columns", {"0000000000401000", "emitdav"}}, {"icon", 3}}));
}

TEST(CompanionPresenter, CopiesToTheClipboardThroughTheCompanion) {
    json request;
    FakeCompanion fake([&](JsonLines& lines, int fd) {
        request = Next(lines);
        lines.Send({{"type", "clipboard-done"}, {"id", request["id"]}, {"ok", true}});
        Next(lines);
        lines.Send({{"type", "clipboard-done"}, {"id", 0}, {"ok", true}});
        shutdown(fd, SHUT_RDWR);
    });
    EXPECT_TRUE(fake.presenter->CopyToClipboard("RudevuDid 6.0.6\r\n"));
    EXPECT_EQ(request["type"], "clipboard");
    EXPECT_EQ(request["text"], "RudevuDid 6.0.6\r\n");
    // An answer to another request is none: the wait ends when the companion goes.
    EXPECT_FALSE(fake.presenter->CopyToClipboard("again"));
}

}  // namespace
}  // namespace rudevudid::delivery
