#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reporter/handling/pipeline/exception_dialogs.h"
#include "reporter/outputs/dialogs/companion_progress.h"
#include "reporter/outputs/send/send_presenter.h"

namespace rudevudid::capture {
class TRurudoModuleOptions;
}

namespace rudevudid::delivery {

// The presenter of a program with a display: the progress window, the outcome and the "Error."
// messages are windows of the reporter's dialog companion, and the clipboard is the companion's.
// The sending never waits for the progress window after it is up, and never fails because of
// it: when the companion cannot show it or goes away, the progress goes on as lines on standard
// error. A message the companion cannot show is written to standard error, so that it is not
// lost.
class CompanionSendPresenter : public SendPresenter {
  public:
    // `dialogs` shows the windows; `texts` are the 158 CustomTexts, references expanded;
    // `dialogFlags` (DialogFlags) shape the look of the progress window.
    CompanionSendPresenter(std::unique_ptr<capture::DialogPresenter> dialogs,
                           std::vector<std::string> texts, std::uint16_t dialogFlags = 0);

    void ShowProgress(bool foreground) override;
    void ProgressText(const std::string& text) override;
    void ProgressBar(int percent) override;
    void CloseProgress() override;
    void ShowMessage(const std::string& caption, const std::string& text,
                     SendMessageIcon icon) override;
    bool CopyToClipboard(const std::string& text) override;

  private:
    // Sends a change to the window; when the companion is gone, the lines take over from it.
    void Update(const std::optional<std::string>& text, std::optional<int> percent);

    std::unique_ptr<capture::DialogPresenter> dialogs_;
    ProgressWindowHost* window_;  // the progress side of dialogs_, if it has one
    capture::DialogContent content_;
    ConsoleSendPresenter lines_;
    bool open_ = false;
    bool inWindow_ = false;  // the open progress is the companion's window
    bool foreground_ = true;
};

// The presenter for one delivery: the console presenter in a program without a display, without
// `dialogs` or when they cannot be had, else a CompanionSendPresenter of what `dialogs` makes.
std::unique_ptr<SendPresenter> MakeSendPresenter(const capture::TRurudoModuleOptions& options,
                                                 const capture::DialogPresenterFactory& dialogs);

}  // namespace rudevudid::delivery
