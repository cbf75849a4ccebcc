#pragma once

#include <string>

namespace rudevudid::delivery {

// The icon of a message the send flow shows.
enum class SendMessageIcon { kInformation, kStop };

// What the user sees of a delivery: the progress window and the messages about the outcome. A
// presenter is used from the sending thread only, for one delivery.
class SendPresenter {
  public:
    virtual ~SendPresenter() = default;

    // Opens the progress window, in front of the other windows or, for background sending,
    // quietly in a corner; a second call while it is open changes nothing.
    virtual void ShowProgress(bool foreground) = 0;
    // The current step (the window's text line) and the bar, 0 to 100. Ignored while closed.
    virtual void ProgressText(const std::string& text) = 0;
    virtual void ProgressBar(int percent) = 0;
    // Closes the progress window; nothing when it is closed.
    virtual void CloseProgress() = 0;
    // A message with one OK button: the outcome ("Information.") or a failed step ("Error.").
    virtual void ShowMessage(const std::string& caption, const std::string& text,
                             SendMessageIcon icon) = 0;
    // Puts the report on the clipboard as plain text; false when there is no clipboard.
    virtual bool CopyToClipboard(const std::string& text) = 0;
};

// The presenter of a program without a display: each progress step and each message is one
// line on standard error (standard output belongs to the program), prefixed by the window's
// caption; the bar is written at every tenth of the way. There is no clipboard.
class ConsoleSendPresenter : public SendPresenter {
  public:
    // `caption` is the progress window's caption (#110 "Send.").
    explicit ConsoleSendPresenter(std::string caption) : caption_(std::move(caption)) {}

    void ShowProgress(bool foreground) override;
    void ProgressText(const std::string& text) override;
    void ProgressBar(int percent) override;
    void CloseProgress() override;
    void ShowMessage(const std::string& caption, const std::string& text,
                     SendMessageIcon icon) override;
    bool CopyToClipboard(const std::string& text) override;

  private:
    void Line(const std::string& caption, const std::string& text);

    std::string caption_;
    bool open_ = false;
    int lastTenth_ = -1;
};

}  // namespace rudevudid::delivery
