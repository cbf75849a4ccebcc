/*
 * Asks the user whether an internal error log should go to the reporter's author, then hands it to
 * the mailer or names the file to send by hand. The overload taking a factory makes a presenter
 * for one offer only, and both overloads swallow every exception.
 */
#include "reporter/handling/pipeline/internal_bug_box.h"

#include <memory>

#include "reporter/handling/pipeline/output_channel.h"

namespace rudevudid::capture {
namespace {

// Every box is a "messagebox" dialog, and the icon and buttons are passed by the presenter's
// names, such as "question" and "yesno".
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

void OfferInternalBugReport(DialogPresenter& presenter, const InternalBugMailer& mailer,
                            const std::string& message, const std::string& logFile) {
    try {
        // One default-built content serves both boxes, which carry all their text in the showing.
        const DialogContent content;
        const DialogAnswer answer = presenter.Show(
            Box("Probably internal bug",
                "Error: '" + message +
                    "'\r\n\r\nThis is an internal RudevuDid bug.\r\nDo you want to send the bug "
                    "information to RudevuDid author?",
                "question", "yesno"),
            content, {});
        // Any answer other than the "yes" button ends the offer with no further box.
        if (answer.button != "yes") {
            return;
        }
        // An empty mailer counts as a failed one, so both fall through to the box that names the
        // file.
        if (mailer && mailer(logFile)) {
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

void OfferInternalBugReport(const DialogPresenterFactory& dialogs, const InternalBugMailer& mailer,
                            const std::string& message, const std::string& logFile) {
    // A console program or a missing factory gets no box at all, and the caller relies on standard
    // error and the log file.
    if (!dialogs || ConsoleProgram()) {
        return;
    }
    try {
        const std::unique_ptr<DialogPresenter> presenter = dialogs();
        OfferInternalBugReport(*presenter, mailer, message, logFile);
    } catch (...) {
        // No companion: the error line on standard error and the log file must do.
    }
}

}  // namespace rudevudid::capture
