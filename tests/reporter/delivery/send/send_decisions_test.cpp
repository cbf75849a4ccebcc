#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery/send/send_test_fixture.h"
#include "reporter/outputs/send/companion_send_presenter.h"
#include "reporter/outputs/send/start_sending.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;

WebDeliveryResult Result(WebDeliveryOutcome outcome, int code = 0,
                         capture::TRudevuDidErrorCode warning = capture::eeNone,
                         std::string message = "") {
    return {outcome, code, warning, std::move(message)};
}

TEST(MustDeliver, AMethodANewReportAndTheUsersYesOrNoDialog) {
    struct Case {
        uint8_t mail;
        uint8_t web;
        bool alreadyInLog;
        bool sendReport;
        uint8_t dialogKind;
        bool deliver;
    };
    static constexpr Case kCases[] = {
        {2, 0, false, true, 1, true}, {0, 3, false, true, 1, true},   {0, 0, false, true, 1, false},
        {2, 0, true, true, 1, false}, {2, 0, false, false, 1, false}, {2, 0, false, false, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.mail) << " " << int(c.web) << " " << c.alreadyInLog << " "
                     << c.sendReport << " " << int(c.dialogKind));
        capture::TRurudoModuleOptions options("prog", false);
        options.SetMailMethod(c.mail);
        options.SetWebMethod(c.web);
        options.SetDialogKind(c.dialogKind);
        EXPECT_EQ(MustDeliver(options, c.alreadyInLog, c.sendReport), c.deliver);
    }
}

// The web route stands in for the uploads, which have tests of their own.
class SendByWeb : public testing::SendFlowTest {
  protected:
    SendByWeb() {
        options.SetWebMethod(1);
        request.webRoute = [this](const WebDeliveryRequest& web,
                                  const WebProgressCallback& progress) {
            std::vector<std::string> files;
            for (const WebReportFile& file : web.files) {
                files.push_back(file.attachmentName + "=" +
                                (std::filesystem::exists(file.path) ? "present" : "absent"));
            }
            uploads.push_back(files);
            fields = web.customFields;
            progress({114, 0});
            progress({-1, 50});
            return results.empty() ? Result(WebDeliveryOutcome::Delivered)
                                   : results[uploads.size() - 1];
        };
        request.events.customWebFields = [](std::vector<std::string>& list) {
            list.push_back("station=01");
        };
    }

    std::vector<std::vector<std::string>> uploads;
    std::vector<std::string> fields;
    std::vector<WebDeliveryResult> results;
};

TEST_F(SendByWeb, TheReportSetIsPackedAndUploadedWithTheCustomFields) {
    options.SetSendFlags(capture::kSendShowProgress | capture::kSendShowResult);
    ASSERT_TRUE(SendReportNow(request, presenter).delivered);
    EXPECT_EQ(uploads, (std::vector<std::vector<std::string>>{{"BugReport.zip=present"}}));
    EXPECT_EQ(fields, std::vector<std::string>{"station=01"});
    EXPECT_EQ(events, (std::vector<std::string>{"action 6 true", "action 7 true"}));
    EXPECT_EQ(presenter.calls,
              (std::vector<std::string>{"show", "text Connecting with server...", "close"}));
    EXPECT_EQ(presenter.bars, (std::vector<int>{0, 50}));
    EXPECT_EQ(presenter.messages,
              std::vector<std::string>{"Information.|The message was sent successfully.|info"});
    EXPECT_TRUE(LeftInTemp().empty());
}

TEST_F(SendByWeb, AClosedBugIsToldInsteadOfTheSentMessage) {
    options.SetWebMethod(4);
    options.SetSendFlags(capture::kSendShowProgress | capture::kSendShowResult);
    results = {Result(WebDeliveryOutcome::BugClosed, 1)};
    ASSERT_TRUE(SendReportNow(request, presenter).delivered);
    EXPECT_TRUE(fields.empty());  // the custom fields go with HTTP uploads only
    EXPECT_EQ(presenter.messages,
              std::vector<std::string>{"Information.|These BUG is just closed.\r\nContact the "
                                       "program support to obtain an update.|info"});
}

TEST_F(SendByWeb, AFailedUploadIsRecordedRetriedAndShown) {
    options.SetSendFlags(capture::kSendShowProgress);
    results = {Result(WebDeliveryOutcome::Failed, 404, capture::eeWebHTTPError,
                      "HTTP error code: 404 (Not Found)"),
               Result(WebDeliveryOutcome::Delivered)};
    retries = 1;
    ASSERT_TRUE(SendReportNow(request, presenter).delivered);
    EXPECT_EQ(uploads.size(), 2u);
    EXPECT_EQ(events, (std::vector<std::string>{"action 6 true", "error 7", "action 7 true"}));
    EXPECT_EQ(capture::LastWarning().code, capture::eeWebHTTPError);
    EXPECT_EQ(presenter.messages,
              std::vector<std::string>{"Error.|[Web] HTTP error code: 404 (Not Found)|stop"});
}

TEST_F(SendByWeb, BothChannelsShareOneArchive) {
    // MailMethod 4 is no e-mail method: the mailto handler is tried and fails without a
    // handler, which does not stop the web channel.
    testing::ScopedEnvironment path("PATH", folder.Path());
    options.SetMailMethod(4);
    ASSERT_FALSE(SendReportNow(request, presenter).delivered);
    EXPECT_EQ(uploads, (std::vector<std::vector<std::string>>{{"BugReport.zip=present"}}));
    EXPECT_EQ(events, (std::vector<std::string>{"action 4 true", "error 5", "action 5 false",
                                                "action 6 true", "action 7 true"}));
}

// Handed no folder, the delivery makes its own: in the temporary folder, readable by the user
// alone, and gone once the delivery has ended - together with a file already put in it.
TEST_F(SendByWeb, WithoutAFolderTheDeliveryMakesAPrivateOneAndRemovesIt) {
    testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", "");
    testing::ScopedEnvironment temporary("TMPDIR", TempPath());
    request.folder = nullptr;
    std::string archive;
    struct stat folderInfo {};
    request.webRoute = [&](const WebDeliveryRequest& web, const WebProgressCallback&) {
        archive = web.files.at(0).path;
        ::stat(std::filesystem::path(archive).parent_path().c_str(), &folderInfo);
        return Result(std::filesystem::exists(archive) ? WebDeliveryOutcome::Delivered
                                                       : WebDeliveryOutcome::Failed);
    };
    ASSERT_TRUE(SendReportNow(request, presenter).delivered);
    EXPECT_TRUE(archive.starts_with(TempPath() + "rudevudid-report-")) << archive;
    EXPECT_EQ(folderInfo.st_mode & 07777, 0700u);
    EXPECT_TRUE(LeftInTemp().empty());
}

// The handling's folder may hold the screenshot before the delivery starts; success or failure,
// the delivery leaves nothing of it, and a failed delivery's archive stays beside the log.
TEST_F(SendByWeb, TheHandlingsFolderGoesWithTheDeliveryWhateverItsResult) {
    options.SetSendFlags(capture::kSendScreenshot);
    options.SetBehaviourFlags(capture::kBehaviourKeepFailedArchive);
    request.source.attachScreenshot = true;
    for (const bool delivered : {true, false}) {
        SCOPED_TRACE(delivered);
        request.folder = std::make_shared<ReportFolder>(TempPath());
        std::ofstream(request.folder->Path() + "Screenshot.png") << "picture";
        results = {Result(delivered ? WebDeliveryOutcome::Delivered : WebDeliveryOutcome::Failed)};
        uploads.clear();
        const SendOutcome outcome = SendReportNow(request, presenter);
        EXPECT_EQ(outcome.delivered, delivered);
        EXPECT_EQ(uploads, (std::vector<std::vector<std::string>>{{"BugReport.zip=present"}}));
        EXPECT_TRUE(LeftInTemp().empty());
        EXPECT_EQ(outcome.keptArchive.empty(), delivered);
        if (!delivered) {
            EXPECT_EQ(outcome.keptArchive, folder.Path() + "BugReport.zip");
            EXPECT_TRUE(std::filesystem::exists(outcome.keptArchive));
        }
    }
}

TEST_F(SendByWeb, ADeliveryOnItsOwnThreadHoldsTheGlobalLockUntilItsEnd) {
    options.SetSendFlags(capture::kSendInThread);
    std::recursive_mutex lock;
    std::promise<std::pair<bool, bool>> finished;
    SendJob job;
    job.request = request;
    job.presenter = std::make_unique<testing::RecordingPresenter>();
    job.finish = [&](const SendOutcome& outcome) {
        bool lockedElsewhere = false;
        std::thread([&] {
            lockedElsewhere = !lock.try_lock();
            if (!lockedElsewhere) {
                lock.unlock();
            }
        }).join();
        finished.set_value({outcome.delivered, lockedElsewhere});
    };
    EXPECT_TRUE(StartSending(std::move(job), true, lock));
    auto result = finished.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(result.get(), std::make_pair(true, true));
}

TEST_F(SendByWeb, WithoutASeparateHandlingThreadTheDeliveryRunsAtOnce) {
    options.SetSendFlags(capture::kSendInThread);
    std::recursive_mutex lock;
    bool finished = false;
    SendJob job;
    job.request = request;
    job.presenter = std::make_unique<testing::RecordingPresenter>();
    job.finish = [&](const SendOutcome& outcome) { finished = outcome.delivered; };
    EXPECT_FALSE(StartSending(std::move(job), false, lock));
    EXPECT_TRUE(finished);
}

// What `write` wrote to standard error.
std::string StandardErrorOf(const std::function<void()>& write) {
    rudevudid::testing::TempFolder folder;
    const std::string file = folder.Path() + "stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* capture = std::fopen(file.c_str(), "w");
    ::dup2(::fileno(capture), 2);
    write();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(capture);
    return ReadAll(file);
}

TEST(ConsoleSendPresenter, ProgressAndMessagesAreLinesOnStandardError) {
    const std::string written = StandardErrorOf([] {
        ConsoleSendPresenter presenter("Send.");
        presenter.ProgressText("not shown while closed");
        presenter.ShowProgress(true);
        presenter.ProgressText("Message 1/1: Connecting with server...");
        for (int percent = 0; percent <= 100; percent += 5) {
            presenter.ProgressBar(percent);
        }
        presenter.CloseProgress();
        presenter.ShowMessage("Error.", "[SMTP] Socket timeout.\r\nSocket log:\r\n",
                              SendMessageIcon::kStop);
        EXPECT_FALSE(presenter.CopyToClipboard("report"));
    });
    EXPECT_EQ(written,
              "Send. Message 1/1: Connecting with server...\nSend. 10%\nSend. 20%\nSend. 30%\n"
              "Send. 40%\nSend. 50%\nSend. 60%\nSend. 70%\nSend. 80%\nSend. 90%\nSend. 100%\n"
              "Error. [SMTP] Socket timeout.\nSocket log:\n\n");
}

// Stands in for the dialog companion: writes down the boxes and answers as told.
class RecordingDialogs : public capture::DialogPresenter {
  public:
    explicit RecordingDialogs(bool available) : available(available) {}
    capture::DialogAnswer Show(const capture::DialogShowing& showing,
                               const capture::DialogContent& content,
                               const std::function<bool()>&) override {
        if (!available) {
            throw capture::DialogUnavailable("gone");
        }
        shown.push_back(showing.dialog + "|" + showing.caption + "|" + showing.text + "|" +
                        showing.icon + "|" + std::to_string(content.texts.size()));
        capture::DialogAnswer answer;
        answer.shown = true;
        return answer;
    }
    bool CopyToClipboard(const std::string& text) override {
        clipboard = text;
        return available;
    }

    bool available;
    std::vector<std::string> shown;
    std::string clipboard;
};

TEST(CompanionSendPresenter, MessagesAreCompanionBoxesAndTheProgressStaysOnStandardError) {
    auto owned = std::make_unique<RecordingDialogs>(true);
    RecordingDialogs& dialogs = *owned;
    std::vector<std::string> texts(158);
    texts[110] = "Send.";
    CompanionSendPresenter presenter(std::move(owned), texts);
    const std::string written = StandardErrorOf([&] {
        presenter.ShowProgress(false);
        presenter.ProgressText("Message 1/1: Sending message...");
        presenter.CloseProgress();
        presenter.ShowMessage("Information.", "The message was sent successfully.",
                              SendMessageIcon::kInformation);
        presenter.ShowMessage("Error.", "[SMTP] Socket timeout.", SendMessageIcon::kStop);
    });
    EXPECT_EQ(written, "Send. Message 1/1: Sending message...\n");
    EXPECT_EQ(dialogs.shown,
              (std::vector<std::string>{
                  "messagebox|Information.|The message was sent successfully.|information|158",
                  "messagebox|Error.|[SMTP] Socket timeout.|stop|158"}));
    EXPECT_TRUE(presenter.CopyToClipboard("report"));
    EXPECT_EQ(dialogs.clipboard, "report");
}

TEST(CompanionSendPresenter, AMessageTheCompanionCannotShowGoesToStandardError) {
    CompanionSendPresenter presenter(std::make_unique<RecordingDialogs>(false),
                                     std::vector<std::string>(158));
    EXPECT_EQ(StandardErrorOf([&] {
                  presenter.ShowMessage("Information.", "Sorry, sending the message didn't work.",
                                        SendMessageIcon::kStop);
              }),
              "Information. Sorry, sending the message didn't work.\n");
    EXPECT_FALSE(presenter.CopyToClipboard("report"));
}

}  // namespace
}  // namespace rudevudid::delivery
