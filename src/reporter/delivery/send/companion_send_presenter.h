#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reporter/capture/pipeline/exception_dialogs.h"
#include "reporter/delivery/send/send_presenter.h"

namespace rudevudid::capture {
class TRurudoModuleOptions;
}

namespace rudevudid::delivery {

// The presenter of a program with a display: the outcome and the "Error." messages are message
// boxes of the reporter's dialog companion, and the clipboard is the companion's. The progress
// goes to standard error as text lines until the companion draws a progress window. A message
// the companion cannot show is written to standard error, so that it is not lost.
class CompanionSendPresenter : public SendPresenter {
  public:
    // `dialogs` shows the boxes; `texts` are the 158 CustomTexts, references expanded.
    CompanionSendPresenter(std::unique_ptr<capture::DialogPresenter> dialogs,
                           std::vector<std::string> texts);

    void ShowProgress(bool foreground) override { lines_.ShowProgress(foreground); }
    void ProgressText(const std::string& text) override { lines_.ProgressText(text); }
    void ProgressBar(int percent) override { lines_.ProgressBar(percent); }
    void CloseProgress() override { lines_.CloseProgress(); }
    void ShowMessage(const std::string& caption, const std::string& text,
                     SendMessageIcon icon) override;
    bool CopyToClipboard(const std::string& text) override;

  private:
    std::unique_ptr<capture::DialogPresenter> dialogs_;
    capture::DialogContent content_;
    ConsoleSendPresenter lines_;
};

// The presenter for one delivery: the console presenter in a program without a display or
// when the dialog companion cannot be had, else a CompanionSendPresenter.
std::unique_ptr<SendPresenter> MakeSendPresenter(const capture::TRurudoModuleOptions& options);

}  // namespace rudevudid::delivery
