#include <cstdio>

#include "reporter/outputs/send/send_presenter.h"

namespace rudevudid::delivery {

void ConsoleSendPresenter::Line(const std::string& caption, const std::string& text) {
    std::string line = caption + " ";
    // One message, one line block: CR LF and lone CR become line breaks.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            line += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += text[i];
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ConsoleSendPresenter::ShowProgress(bool) {
    open_ = true;
    lastTenth_ = -1;
}

void ConsoleSendPresenter::ProgressText(const std::string& text) {
    if (open_) {
        Line(caption_, text);
    }
}

void ConsoleSendPresenter::ProgressBar(int percent) {
    const int tenth = percent / 10;
    if (!open_ || tenth == lastTenth_ || percent < 0) {
        return;
    }
    // A bar set back to 0 starts a new transfer and is not worth a line of its own.
    lastTenth_ = tenth;
    if (percent > 0) {
        Line(caption_, std::to_string(tenth * 10) + "%");
    }
}

void ConsoleSendPresenter::CloseProgress() {
    open_ = false;
}

void ConsoleSendPresenter::ShowMessage(const std::string& caption, const std::string& text,
                                       SendMessageIcon) {
    Line(caption, text);
}

bool ConsoleSendPresenter::CopyToClipboard(const std::string&) {
    return false;
}

}  // namespace rudevudid::delivery
