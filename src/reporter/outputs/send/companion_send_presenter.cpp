/*
 * Shows a delivery through a dialog presenter when one can be had and falls back to a
 * ConsoleSendPresenter otherwise. The progress goes to the ProgressWindowHost that dynamic_cast
 * finds in the dialog presenter. Once opening or updating that window fails, inWindow_ turns false
 * and the same progress goes on as console lines until the next ShowProgress. Messages and the
 * clipboard go through the dialog presenter, and DialogUnavailable is caught so that a failing
 * dialog ends in a console line or false. MakeSendPresenter decides which presenter a delivery
 * gets.
 */
#include "reporter/outputs/send/companion_send_presenter.h"

#include "reporter/config/options/module_options.h"
#include "reporter/handling/pipeline/output_channel.h"
#include "reporter/outputs/send/send_flow.h"

namespace rudevudid::delivery {

CompanionSendPresenter::CompanionSendPresenter(std::unique_ptr<capture::DialogPresenter> dialogs,
                                               std::vector<std::string> texts,
                                               std::uint16_t dialogFlags)
    : dialogs_(std::move(dialogs)),
      window_(dynamic_cast<ProgressWindowHost*>(dialogs_.get())),
      lines_(static_cast<std::size_t>(kTextSend) < texts.size() ? texts[kTextSend] : "") {
    content_.texts = std::move(texts);
    content_.dialogFlags = dialogFlags;
}

void CompanionSendPresenter::ShowProgress(bool foreground) {
    if (open_) {
        return;
    }
    open_ = true;
    foreground_ = foreground;
    // The window is tried first; if it refuses, the whole progress goes to the console lines.
    inWindow_ = window_ != nullptr && window_->OpenProgress(foreground, content_);
    if (!inWindow_) {
        lines_.ShowProgress(foreground);
    }
}

void CompanionSendPresenter::Update(const std::optional<std::string>& text,
                                    std::optional<int> percent) {
    if (!open_) {
        return;
    }
    // On the first refused update the lines take over, opened with the foreground choice kept from
    // ShowProgress; the same update is then written as lines.
    if (inWindow_ && !window_->UpdateProgress(text, percent)) {
        inWindow_ = false;
        lines_.ShowProgress(foreground_);
    }
    if (!inWindow_ && text) {
        lines_.ProgressText(*text);
    }
    if (!inWindow_ && percent) {
        lines_.ProgressBar(*percent);
    }
}

void CompanionSendPresenter::ProgressText(const std::string& text) {
    Update(text, std::nullopt);
}

void CompanionSendPresenter::ProgressBar(int percent) {
    Update(std::nullopt, percent);
}

void CompanionSendPresenter::CloseProgress() {
    if (inWindow_) {
        window_->CloseProgress();
    }
    // The lines are closed whether or not they were used; for an unopened console presenter this
    // only clears its flag.
    lines_.CloseProgress();
    open_ = false;
    inWindow_ = false;
}

void CompanionSendPresenter::ShowMessage(const std::string& caption, const std::string& text,
                                         SendMessageIcon icon) {
    capture::DialogShowing showing;
    showing.dialog = "messagebox";
    showing.caption = caption;
    showing.text = text;
    showing.icon = icon == SendMessageIcon::kStop ? "stop" : "information";
    try {
        // The cancel callback always answers false; a dialog reported as not shown, or a
        // DialogUnavailable, lets the message fall through to standard error.
        if (dialogs_ && dialogs_->Show(showing, content_, [] { return false; }).shown) {
            return;
        }
    } catch (const capture::DialogUnavailable&) {
    }
    lines_.ShowMessage(caption, text, icon);
}

bool CompanionSendPresenter::CopyToClipboard(const std::string& text) {
    try {
        return dialogs_ && dialogs_->CopyToClipboard(text);
    } catch (const capture::DialogUnavailable&) {
        return false;
    }
}

std::unique_ptr<SendPresenter> MakeSendPresenter(const capture::TRurudoModuleOptions& options,
                                                 const capture::DialogPresenterFactory& dialogs) {
    // A console program, an empty factory and a factory that throws DialogUnavailable all end in
    // the console presenter.
    if (!capture::ConsoleProgram() && dialogs) {
        try {
            std::vector<std::string> texts;
            // All kCustomTextCount texts are gathered so that the presenter can index them by the
            // text constants, such as kTextSend for the caption.
            for (int index = 0; index < capture::kCustomTextCount; ++index) {
                texts.push_back(options.GetText(index));
            }
            return std::make_unique<CompanionSendPresenter>(dialogs(), std::move(texts),
                                                            options.DialogFlags());
        } catch (const capture::DialogUnavailable&) {
        }
    }
    return std::make_unique<ConsoleSendPresenter>(options.GetText(kTextSend));
}

}  // namespace rudevudid::delivery
