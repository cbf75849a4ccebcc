#pragma once

#include "reporter/ui/reporter_dialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rudevudid::ui {

// The request dialog (RD_REQUEST): asks for the steps that led to the error.
class RequestDialog : public ReporterDialog {
    Q_OBJECT
  public:
    explicit RequestDialog(DialogRequest request, QWidget* parent = nullptr);

    // The window as the template makes it: 316 x 153 dialog units of client area at 6 x 13
    // base units, plus frame and caption.
    static constexpr int kTemplateWidth = 474 + 2 * kFrameWidth;
    static constexpr int kTemplateHeight = 249 + 2 * kFrameHeight + kCaptionHeight;

  private:
    QLabel* label_;
    QPlainTextEdit* edit_;
    QPushButton* ok_;
};

}  // namespace rudevudid::ui
