#include "reporter/handling/pipeline/internal_bug_box.h"

#include <atomic>
#include <memory>

#include "reporter/handling/pipeline/exception_dialogs.h"
#include "reporter/handling/pipeline/output_channel.h"

namespace rudevudid::capture {
namespace {

std::atomic<InternalBugMailer> installedMailer = nullptr;

DialogShowing Box(std::string caption, std::string text, std::string icon, std::string buttons) {
    DialogShowing showing;
    showing.dialog = "messagebox";
    showing.caption = std::move(caption);
    showing.text = std::move(text);
    showing.icon = std::move(icon);
    showing.buttons = std::move(buttons);
    return showing;
}

}  // namespace

void SetInternalBugMailer(InternalBugMailer mailer) {
    installedMailer = mailer;
}

void OfferInternalBugReport(DialogPresenter& presenter, const std::string& message,
                            const std::string& logFile) {
    try {
        const DialogContent content;
        const DialogAnswer answer = presenter.Show(
            Box("Probably internal bug",
                "Error: '" + message +
                    "'\r\n\r\nThis is an internal RudevuDid bug.\r\nDo you want to send the bug "
                    "information to RudevuDid author?",
                "question", "yesno"),
            content, {});
        if (answer.button != "yes") {
            return;
        }
        const InternalBugMailer mailer = installedMailer;
        if (mailer != nullptr && mailer(logFile)) {
            return;
        }
        presenter.Show(Box("Information.",
                           "The bug information could not be handed to your mail program.\r\n"
                           "Please send the file \"" +
                               logFile + "\" to RudevuDid author.",
                           "information", "ok"),
                       content, {});
    } catch (...) {
        // Nobody to ask: the log file stays where it was written.
    }
}

void OfferInternalBugReport(const std::string& message, const std::string& logFile) {
    const DialogPresenterFactory factory = CurrentDialogPresenterFactory();
    if (factory == nullptr || ConsoleProgram()) {
        return;
    }
    try {
        const std::unique_ptr<DialogPresenter> presenter = factory();
        OfferInternalBugReport(*presenter, message, logFile);
    } catch (...) {
        // No companion: the error line on standard error and the log file must do.
    }
}

}  // namespace rudevudid::capture
