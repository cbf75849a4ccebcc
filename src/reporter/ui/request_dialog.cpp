/*
 * Lays out the request dialog at fixed positions: a word-wrapped label with the instructions, a
 * plain-text box in the fixed font for the steps, and an OK button. The label's wrapped height
 * moves the box and the button down and makes the window taller. OK stores the trimmed steps in
 * the outcome and finishes with kind 0; other close requests use ReporterDialog's default.
 */
#include "reporter/ui/request_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "reporter/config/options/text_names.h"
#include "reporter/ui/click_label.h"

namespace rudevudid::ui {

RequestDialog::RequestDialog(DialogRequest request, QWidget* parent)
    : ReporterDialog(std::move(request), parent) {
    const DialogRequest& r = Request();
    setWindowTitle(r.Text(capture::kTextRequest));
    ApplyCustomLook();
    label_ = new QLabel(QtLines(r.Text(capture::kTextDescribeSteps)), this);
    label_->setObjectName("label");
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(Fonts().message);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName("steps");
    edit_->setFont(Fonts().fixed);
    // Tab moves the focus out of the box instead of inserting a tab character.
    edit_->setTabChangesFocus(true);
    ok_ = new QPushButton(r.Text(capture::kTextRequestOk), this);
    ok_->setObjectName("ok");
    ok_->setDefault(true);

    // Example: w = 480 - 27 = 453; a 26-pixel label puts the box at y 40 with height 273 - 26 - 83
    // = 164, puts the button at (388, 210), and makes the window 273 + 26 - 10 = 289 tall.
    const int w = kTemplateWidth - 27;
    const int h = WrappedHeight(Fonts().message, label_->text(), w);
    const int editHeight = kTemplateHeight - h - 83;
    label_->setGeometry(10, 10, w, h);
    edit_->setGeometry(10, h + 14, w, editHeight);
    ok_->setGeometry(w - 65, h + editHeight + 20, 75, 23);
    const int height = kTemplateHeight + h - 10;
    SetWindowSize(kTemplateWidth, height);
    move(CentreOnActiveMonitor(kTemplateWidth, height));
    // Focus starts on the default button, so pressing Enter at once finishes with empty steps.
    ok_->setFocus();

    connect(ok_, &QPushButton::clicked, this, [this] {
        MutableOutcome().steps = edit_->toPlainText().trimmed();
        Finish(0);
    });
}

}  // namespace rudevudid::ui
