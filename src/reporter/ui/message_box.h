#pragma once

#include "reporter/ui/reporter_dialog.h"

class QPushButton;

namespace rudevudid::ui {

// A plain message box: the message box presentation, the reporter's questions and notices, and
// the dialogs' own "Invalid email." box. Its outcome names the button: "ok", "yes" or "no";
// closing it otherwise answers "ok" for an OK box and "no" for a Yes/No box.
class MessageBox : public ReporterDialog {
    Q_OBJECT
  public:
    explicit MessageBox(DialogRequest request, QWidget* parent = nullptr);

    QPushButton* DefaultButton() const { return default_; }

  protected:
    void CloseRequested() override;

  private:
    void Answer(const QString& button);

    QPushButton* default_ = nullptr;
};

// The request of a stop-sign OK box with this caption and text.
DialogRequest StopBoxRequest(const QString& caption, const QString& text);

}  // namespace rudevudid::ui
