#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include "reporter/ui/progress_window.h"
#include "reporter/ui/reporter_dialog.h"

namespace rudevudid::ui {

class ReporterChannel;

// Runs the conversation with the reporter: shows each presentation it asks for, one at a time
// and in order, sends back the results, forwards the Help button's event requests, and keeps
// the report on the clipboard.
class Companion : public QObject {
    Q_OBJECT
  public:
    // canShow: a display is there; without one every presentation is answered as not shown.
    Companion(ReporterChannel* channel, bool canShow, QObject* parent = nullptr);
    // Closes the dialog still on screen, without an answer.
    ~Companion() override;

    // The dialog on screen, if any.
    ReporterDialog* CurrentDialog() const { return current_; }
    // The send progress window, if one is open. It stands beside the dialogs: a message box
    // may come while it is up.
    ProgressWindow* Progress() const { return progress_; }
    // The text the companion put on the clipboard, empty when none.
    const QString& ClipboardText() const { return clipboardText_; }

    // Makes the dialog for a request; nullptr for a kind the companion does not show.
    static ReporterDialog* MakeDialog(const DialogRequest& request);

  signals:
    // The reporter has gone; the program should end.
    void Finished();

  private:
    void Received(const QJsonObject& message);
    void ShowNext();
    void DialogFinished();
    void CustomButton(ReporterDialog* dialog);
    void EventReply(const QJsonObject& message);
    void SetClipboard(const QJsonObject& message);
    void ReporterGone();
    void OpenProgress(const QJsonObject& message);
    void UpdateProgress(const QJsonObject& message);
    void CloseProgress();

    ReporterChannel* channel_;
    bool canShow_;
    QQueue<DialogRequest> waiting_;
    QPointer<ReporterDialog> current_;
    QPointer<ProgressWindow> progress_;
    QHash<int, QPointer<ReporterDialog>> eventsAsked_;
    int nextEventId_ = 1;
    QString clipboardText_;
};

}  // namespace rudevudid::ui
