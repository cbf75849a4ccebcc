#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/send/send_flow.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery::testing {

// Writes down what the send flow showed, one entry a line: "show", "text <text>",
// "bar <percent>", "close", "message <caption>|<text>|<info or stop>", "clipboard".
class RecordingPresenter : public SendPresenter {
  public:
    void ShowProgress(bool foreground) override {
        calls.push_back(foreground ? "show" : "show background");
    }
    void ProgressText(const std::string& text) override { calls.push_back("text " + text); }
    void ProgressBar(int percent) override { bars.push_back(percent); }
    void CloseProgress() override { calls.push_back("close"); }
    void ShowMessage(const std::string& caption, const std::string& text,
                     SendMessageIcon icon) override {
        messages.push_back(caption + "|" + text + "|" +
                           (icon == SendMessageIcon::kStop ? "stop" : "info"));
    }
    bool CopyToClipboard(const std::string& text) override {
        clipboard = text;
        return true;
    }

    std::vector<std::string> calls;
    std::vector<int> bars;
    std::vector<std::string> messages;
    std::string clipboard;
};

// A delivery request on a temporary folder: the log "prog.rdl" in it, the report's private
// folder made in its "tmp/" folder, the events written down as "action <n> <execute>" and
// "error <n>".
class SendFlowTest : public ::testing::Test {
  protected:
    SendFlowTest() {
        capture::LastWarning() = {};
        folder.Write("tmp/.keep", "");
        options.SetSenderAddress("bugs@sender.test");
        options.SetMailRecipients("dev@example.test");
        options.SetMailSubject("EMITDAV failure");
        options.SetMailBody("Report of the counter");
        options.SetSmtpHost("127.0.0.1");
        request.options = &options;
        request.source.reportText = "Report text\r\nline 2";
        request.logFileName = folder.Path() + "prog.rdl";
        request.folder = std::make_shared<ReportFolder>(TempPath());
        request.exceptionTime = 1706745599;
        request.smtpReplyTimeoutMs = 10000;
        request.events.action = [this](capture::ExceptionAction action, bool& execute) {
            events.push_back("action " + std::to_string(action) + " " +
                             (execute ? "true" : "false"));
            if (action == cancelAction) {
                execute = false;
            }
        };
        request.events.error = [this](capture::ExceptionAction action, bool& retry) {
            events.push_back("error " + std::to_string(action));
            retry = retries-- > 0;
        };
    }

    std::string TempPath() const { return folder.Path() + "tmp/"; }
    // What the delivery left in the temporary folder (nothing, once it has ended).
    std::vector<std::string> LeftInTemp() const;

    rudevudid::testing::TempFolder folder;
    capture::TRurudoModuleOptions options{"prog", false};
    SendRequest request;
    RecordingPresenter presenter;
    std::vector<std::string> events;
    int cancelAction = -1;
    int retries = 0;
};

}  // namespace rudevudid::delivery::testing
