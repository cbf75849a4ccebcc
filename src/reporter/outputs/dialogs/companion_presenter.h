#pragma once

#include <chrono>
#include <memory>

#include "reporter/handling/pipeline/exception_dialogs.h"
#include "reporter/outputs/dialogs/companion_process.h"
#include "reporter/outputs/dialogs/companion_progress.h"
#include "reporter/outputs/dialogs/json_lines.h"

namespace rudevudid::delivery {

// The reporter's windows, shown by the dialog companion over its socket: one "show" request per
// presentation, the Help button's event run when the companion asks for it, until the result.
// It draws the send progress window as well.
class CompanionPresenter : public capture::DialogPresenter, public ProgressWindowHost {
  public:
    // How long past the dialog's own auto-close a result may take: the companion's start on a
    // loaded machine, its first paint.
    static constexpr std::chrono::seconds kAnswerMargin{60};
    // How long the clipboard may take.
    static constexpr std::chrono::seconds kClipboardWait{10};
    // How long the progress window may take to come up: the companion's start and its first
    // window on a loaded machine.
    static constexpr std::chrono::seconds kProgressWait{30};
    // How long closing the progress window waits for a companion that has stopped reading.
    static constexpr std::chrono::seconds kProgressCloseWait{5};

    // Talks over `socket`; `process`, when given, is the companion behind it and ends with this.
    CompanionPresenter(int socket, std::unique_ptr<CompanionProcess> process,
                       std::chrono::milliseconds answerMargin = kAnswerMargin);

    // Waits for the result as long as the user may take: without `AutoCloseSeconds` for as
    // long as the companion runs, else at most the auto-close time and kAnswerMargin. Throws
    // capture::DialogUnavailable when the companion is gone or silent past that.
    capture::DialogAnswer Show(const capture::DialogShowing& showing,
                               const capture::DialogContent& content,
                               const std::function<bool()>& customButton) override;

    bool CopyToClipboard(const std::string& text) override;

    bool OpenProgress(bool foreground, const capture::DialogContent& content) override;
    bool UpdateProgress(const std::optional<std::string>& text,
                        std::optional<int> percent) override;
    void CloseProgress() override;

  private:
    std::unique_ptr<CompanionProcess> process_;
    JsonLines channel_;
    std::chrono::milliseconds answerMargin_;
    int nextId_ = 1;
    // Progress changes the companion could not take yet.
    std::optional<std::string> progressText_;
    std::optional<int> progressPercent_;
};

// The factory the live reporter installs: finds the companion and starts it. Throws
// capture::DialogUnavailable when there is none or it cannot be started.
std::unique_ptr<capture::DialogPresenter> OpenDialogCompanion();

}  // namespace rudevudid::delivery
