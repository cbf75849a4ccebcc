/*
 * Turns messages from the reporter channel into windows and answers. "show" requests wait in a
 * queue and become dialogs one at a time; each dialog's outcome goes back keyed by the request id.
 * A separate progress window is opened, updated and closed by its own messages, beside any dialog.
 * Help-button presses go out as numbered events, and the replies may close the dialog that asked.
 * When the channel closes, clipboard text the companion set is handed to a keeper process where
 * the platform needs one, and Finished is emitted.
 */
#include "reporter/ui/companion.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>

#include "reporter/ui/classic_dialog.h"
#include "reporter/ui/clipboard_keeper.h"
#include "reporter/ui/detailed_dialog.h"
#include "reporter/ui/message_box.h"
#include "reporter/ui/reporter_channel.h"
#include "reporter/ui/request_dialog.h"

namespace rudevudid::ui {
namespace {

// Platforms whose clipboard outlives the program that filled it only while it runs.
bool ClipboardNeedsKeeper() {
    // "xcb" is the name of Qt's X11 platform plugin; Wayland plugin names begin with "wayland".
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

Companion::Companion(ReporterChannel* channel, bool canShow, QObject* parent)
    : QObject(parent), channel_(channel), canShow_(canShow) {
    connect(channel_, &ReporterChannel::MessageReceived, this, &Companion::Received);
    connect(channel_, &ReporterChannel::Closed, this, &Companion::ReporterGone);
}

Companion::~Companion() {
    delete current_;
    delete progress_;
}

ReporterDialog* Companion::MakeDialog(const DialogRequest& request) {
    // An unknown kind yields nullptr, and ShowNext answers that request as not shown.
    if (request.dialog == QLatin1String("messagebox")) {
        return new MessageBox(request);
    }
    if (request.dialog == QLatin1String("classic")) {
        return new ClassicDialog(request);
    }
    if (request.dialog == QLatin1String("detailed")) {
        return new DetailedDialog(request);
    }
    if (request.dialog == QLatin1String("request")) {
        return new RequestDialog(request);
    }
    return nullptr;
}

void Companion::Received(const QJsonObject& message) {
    const QString type = message.value(QLatin1String("type")).toString();
    // A progress "show" is tested before the general "show" branch; otherwise it would be queued
    // as a dialog, and MakeDialog would answer it as not shown.
    if (type == QLatin1String("show") &&
        message.value(QLatin1String("dialog")).toString() == QLatin1String("progress")) {
        OpenProgress(message);
    } else if (type == QLatin1String("progress-text") || type == QLatin1String("progress-bar") ||
               type == QLatin1String("progress-update")) {
        UpdateProgress(message);
    } else if (type == QLatin1String("progress-close")) {
        CloseProgress();
    } else if (type == QLatin1String("show")) {
        waiting_.enqueue(DialogRequest::FromJson(message));
        ShowNext();
    } else if (type == QLatin1String("event-reply")) {
        EventReply(message);
    } else if (type == QLatin1String("clipboard")) {
        SetClipboard(message);
    }
}

void Companion::ShowNext() {
    // A request that cannot be shown is answered at once with shown false and its own choices, and
    // the loop goes on to the next one. It stops once a dialog is on screen.
    while (!current_ && !waiting_.isEmpty()) {
        const DialogRequest request = waiting_.dequeue();
        ReporterDialog* dialog = canShow_ ? MakeDialog(request) : nullptr;
        if (!dialog) {
            DialogOutcome outcome;
            outcome.shown = false;
            outcome.choices = request.choices;
            channel_->Send(outcome.ToJson(request.id));
            continue;
        }
        current_ = dialog;
        // The dialog deletes itself when closed; current_ is a QPointer, so it then reads null.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        const int id = request.id;
        // The id is captured by value because request is local to this loop.
        connect(dialog, &ReporterDialog::Finished, this, [this, id](const DialogOutcome& outcome) {
            channel_->Send(outcome.ToJson(id));
            DialogFinished();
        });
        connect(dialog, &ReporterDialog::CustomButtonClicked, this,
                [this, dialog] { CustomButton(dialog); });
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
}

void Companion::DialogFinished() {
    if (current_) {
        current_->close();
    }
    current_ = nullptr;
    // Queued, so the next dialog opens from the event loop after this Finished handler has
    // returned, not inside it.
    QMetaObject::invokeMethod(this, &Companion::ShowNext, Qt::QueuedConnection);
}

void Companion::CustomButton(ReporterDialog* dialog) {
    // Event ids count up from 1, and each maps to the dialog whose button asked.
    const int id = nextEventId_++;
    eventsAsked_.insert(id, dialog);
    channel_->Send({{"type", "event"}, {"id", id}, {"event", "customButton"}});
}

void Companion::EventReply(const QJsonObject& message) {
    // take removes the entry, so a second reply with the same id finds nothing. A dialog that has
    // already gone reads as null, and its reply is ignored.
    const QPointer<ReporterDialog> dialog =
        eventsAsked_.take(message.value(QLatin1String("id")).toInt());
    if (dialog && message.value(QLatin1String("closeDialog")).toBool()) {
        dialog->CloseForCustomButton();
    }
}

void Companion::SetClipboard(const QJsonObject& message) {
    const int id = message.value(QLatin1String("id")).toInt();
    // Without a display the clipboard is never touched, and the reply carries ok false.
    QClipboard* clipboard = canShow_ ? QGuiApplication::clipboard() : nullptr;
    if (clipboard) {
        // Kept so that ReporterGone can hand the text to the keeper.
        clipboardText_ = message.value(QLatin1String("text")).toString();
        clipboard->setText(clipboardText_);
    }
    channel_->Send({{"type", "clipboard-done"}, {"id", id}, {"ok", clipboard != nullptr}});
}

void Companion::OpenProgress(const QJsonObject& message) {
    const DialogRequest request = DialogRequest::FromJson(message);
    // Only one progress window exists; a new request replaces the old window.
    CloseProgress();
    DialogOutcome outcome;
    outcome.choices = request.choices;
    outcome.shown = canShow_;
    if (canShow_) {
        progress_ = new ProgressWindow(request);
        progress_->SetText(request.text);
        progress_->show();
        if (request.foreground) {
            progress_->raise();
            progress_->activateWindow();
        }
    }
    // The answer tells the sender that the window is up; the updates that follow go unanswered.
    channel_->Send(outcome.ToJson(request.id));
}

void Companion::UpdateProgress(const QJsonObject& message) {
    // Updates that arrive while no window is open are dropped.
    if (!progress_) {
        return;
    }
    const QJsonValue text = message.value(QLatin1String("text"));
    if (text.isString()) {
        progress_->SetText(text.toString());
    }
    const QJsonValue percent = message.value(QLatin1String("percent"));
    if (percent.isDouble()) {
        // Clamped, then rounded: 142.6 gives 100, and 37.5 gives 38.
        progress_->SetPercent(qRound(std::clamp(percent.toDouble(), 0.0, 100.0)));
    }
}

void Companion::CloseProgress() {
    if (progress_) {
        progress_->CloseWindow();
        // progress_ is cleared at once, so later updates are ignored even before the deferred
        // delete runs.
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

void Companion::ReporterGone() {
    // Handed over only if there is text, the platform needs a keeper, and no other program has
    // taken the clipboard since. Finished is emitted whether or not the keeper starts.
    if (!clipboardText_.isEmpty() && ClipboardNeedsKeeper() &&
        QGuiApplication::clipboard()->ownsClipboard()) {
        HandOverClipboard(QCoreApplication::applicationFilePath(), clipboardText_.toUtf8());
    }
    emit Finished();
}

}  // namespace rudevudid::ui
