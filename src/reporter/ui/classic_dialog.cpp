/*
 * Builds a fixed-width report dialog whose widgets are all made once in the constructor and then
 * placed by LayOut, which walks down a running y, hides whatever the request does not offer and
 * sizes the window from where it ends. PaintSurface draws the header band above them. The send,
 * close and link actions, CloseRequested and CloseForCustomButton all finish through FinishWith,
 * which first runs TakeInputs, so an e-mail address it rejects keeps the dialog open. The e-mail
 * field starts with the address stored in the state file and writes an accepted one back.
 */
#include "reporter/ui/classic_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "reporter/config/options/text_names.h"
#include "reporter/ui/click_label.h"
#include "reporter/ui/error_bitmap.h"
#include "reporter/ui/message_box.h"
#include "reporter/ui/state_file.h"

namespace rudevudid::ui {
namespace {

constexpr int kLeft = 8;
constexpr int kTextWidth = 397;

QLabel* TextLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font) {
    auto* label = new QLabel(QtLines(text), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// The button width: its caption without "&" plus 4 border widths and 16, at least 75.
int ButtonWidth(const QFont& font, const QString& caption) {
    // For "&Send" whose text measures 40 pixels the sum is 60 and the width is 75; at 70 pixels it
    // is 90.
    return std::max(75, TextWidth(font, WithoutAccelerator(caption)) + 4 + 16);
}

// Trimmed as the dialogs trim: blanks and control characters at both ends.
QString Trimmed(const QString& text) {
    return text.trimmed();
}

}  // namespace

ClassicDialog::ClassicDialog(DialogRequest request, QWidget* parent)
    : ReporterDialog(std::move(request), parent) {
    const DialogRequest& r = Request();
    const DialogFonts& f = Fonts();
    message_ = TextLabel(this, "message", r.message, f.message);
    // Only a terminateOperation of 1 gives the terminate caption; any other value gives the
    // restart one.
    terminate_ = new QCheckBox(r.Text(r.terminateOperation == 1 ? capture::kTextTerminateApplication
                                                                : capture::kTextRestartApplication),
                               this);
    terminate_->setObjectName("terminate");
    tellUs_ = TextLabel(this, "tellUs", r.Text(capture::kTextTellUs), f.messageBold);
    created_ = TextLabel(this, "created", r.Text(capture::kTextReportCreated), f.message);
    toSee_ = TextLabel(this, "toSee", r.Text(capture::kTextToSeeReportData), f.message);
    // Kept on one line because LayOut measures its text width to put the link right after it.
    toSee_->setWordWrap(false);
    link_ = new ClickLabel(r.Text(capture::kTextClickHere), this);
    link_->setObjectName("link");
    link_->setTextFormat(Qt::PlainText);
    link_->setFont(f.messageUnderline);
    // Blue text in the underlined font gives the label the look of a link.
    QPalette blue = link_->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    link_->setPalette(blue);
    link_->setCursor(Qt::PointingHandCursor);
    stepsLabel_ = TextLabel(this, "stepsLabel", r.Text(capture::kTextWhatWereYouDoing), f.message);
    steps_ = new QPlainTextEdit(this);
    steps_->setObjectName("steps");
    steps_->setFont(f.fixed);
    steps_->setTabChangesFocus(true);
    emailLabel_ = TextLabel(this, "emailLabel",
                            r.Text(capture::kTextEmailAddress) + QLatin1Char(' '), f.message);
    emailLabel_->setWordWrap(false);
    // The stored address fills the field; TakeInputs writes an accepted address back under the
    // same section and key.
    email_ = new QLineEdit(StateFile(r.stateFile).Read("User", "Email"), this);
    email_->setObjectName("email");
    help_ = new QPushButton(r.Text(capture::kTextHelp), this);
    help_->setObjectName("help");
    send_ = new QPushButton(r.Text(capture::kTextSendErrorReport), this);
    send_->setObjectName("send");
    // The caption reads "don't send" only when sending is chosen and offered; otherwise it reads
    // OK.
    close_ = new QPushButton(
        r.Text(r.choices.sendReport && r.SendOffered() ? capture::kTextDontSend : capture::kTextOk),
        this);
    close_->setObjectName("close");
    // With auto-default off, Enter triggers only the button that LayOut makes the default.
    for (QPushButton* button : {help_, send_, close_}) {
        button->setAutoDefault(false);
    }

    connect(send_, &QPushButton::clicked, this, [this] { FinishWith(0, true, true); });
    // When sending is offered, closing clears the send choice; when it is not, the current choice
    // is kept.
    connect(close_, &QPushButton::clicked, this, [this] {
        FinishWith(0, Outcome().choices.sendReport && !Request().SendOffered(), true);
    });
    connect(help_, &QPushButton::clicked, this, &ReporterDialog::CustomButtonClicked);
    // The link finishes with kind 3 and leaves the send choice as it was.
    connect(link_, &ClickLabel::Released, this, [this] { FinishWith(3, false, false); });
    LayOut();
}

void ClassicDialog::LayOut() {
    const DialogRequest& r = Request();
    const DialogFonts& f = Fonts();
    const bool sending = r.SendOffered();
    int y = 59;
    // Sets the widget at the running y, shows it and moves y below it, so the order of calls is
    // the order on screen.
    auto place = [&](QWidget* widget, int x, int width, int height) {
        widget->setGeometry(x, y, width, height);
        widget->show();
        y += height;
    };
    auto block = [&](QLabel* label) {
        place(label, kLeft, kTextWidth, WrappedHeight(label->font(), label->text(), kTextWidth));
    };

    block(message_);
    // Each optional widget is hidden before its branch, so only what the request offers is shown.
    terminate_->setVisible(false);
    if (r.TerminateOffered()) {
        y += 10;
        // Taking the larger of the two heights lets a long caption wrap over several lines.
        const int height = std::max(terminate_->sizeHint().height(),
                                    WrappedHeight(f.message, terminate_->text(), kTextWidth));
        place(terminate_, kLeft, kTextWidth, height);
    }
    tellUs_->hide();
    created_->hide();
    if (sending) {
        y += 10;
        block(tellUs_);
        y += 2;
        block(created_);
    }
    toSee_->hide();
    link_->hide();
    if (r.Flag(kDetailsShown)) {
        y += 12;
        // The link goes on the toSee line, 8 pixels to its right; setGeometry does not advance y,
        // so that line's top is kept here.
        const int lineTop = y;
        const int toSeeWidth = TextWidth(f.message, toSee_->text());
        place(toSee_, kLeft, toSeeWidth, QFontMetrics(f.message).height());
        link_->setGeometry(kLeft + toSeeWidth + 8, lineTop,
                           TextWidth(f.messageUnderline, link_->text()),
                           QFontMetrics(f.messageUnderline).height());
        link_->show();
    }
    stepsLabel_->hide();
    steps_->hide();
    if (r.reportFlags & kAskSteps) {
        y += 12;
        block(stepsLabel_);
        y += 2;
        // Four lines of the fixed font plus 8; y then moves by 4 less than the box height.
        const int height = 4 * QFontMetrics(f.fixed).height() + 8;
        steps_->setGeometry(kLeft, y, kTextWidth, height);
        steps_->show();
        y += height - 4;
    }
    emailLabel_->hide();
    email_->hide();
    if (sending) {
        y += 12;
        const int labelWidth = TextWidth(f.message, emailLabel_->text());
        const int height = QFontMetrics(f.message).height() + 8;
        // The field sits beside the label without moving y; place then puts the label and advances
        // y by one text line.
        email_->setGeometry(kLeft + labelWidth, y, kTextWidth - labelWidth, height);
        email_->show();
        place(emailLabel_, kLeft, labelWidth, QFontMetrics(f.message).height());
        y += 4;
    }
    y += 12;
    const int buttonHeight = QFontMetrics(f.message).height() + 4 + 6;
    const int closeWidth = ButtonWidth(f.message, close_->text());
    const int sendWidth = ButtonWidth(f.message, send_->text());
    help_->setGeometry(kLeft, y, ButtonWidth(f.message, help_->text()), buttonHeight);
    help_->setVisible(r.Flag(kHelpShown));
    // Close ends at x 405 and send ends 8 pixels left of it: with widths 75 and 120, close spans
    // 330 to 405 and send 202 to 322.
    close_->setGeometry(405 - closeWidth, y, closeWidth, buttonHeight);
    send_->setGeometry(397 - closeWidth - sendWidth, y, sendWidth, buttonHeight);
    send_->setVisible(sending);
    send_->setEnabled(sending);
    QPushButton* byDefault = sending ? send_ : close_;
    byDefault->setDefault(true);
    byDefault->setFocus();

    // The window takes in the frame, the caption, the laid-out content, the button row and a
    // 10-pixel margin.
    const int height = kFrameHeight + kCaptionHeight + y + buttonHeight + 10;
    SetWindowSize(kWidth, height);
    move(CentreOnActiveMonitor(kWidth, height));
}

void ClassicDialog::PaintSurface(QPainter& painter) {
    painter.fillRect(kHeaderBand, Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(kHeaderBand.adjusted(0, 0, -1, -1));
    painter.drawPixmap(kErrorBitmapAt, ErrorBitmap());
    painter.setFont(Fonts().messageBold);
    painter.drawText(QRect(8, 0, 356, kHeaderBand.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     QtLines(Request().Text(capture::kTextApplicationProblem)));
}

bool ClassicDialog::TakeInputs() {
    const DialogRequest& r = Request();
    DialogOutcome& outcome = MutableOutcome();
    const QString email = Trimmed(email_->text());
    // Only a shown, non-empty address is checked, and only for an '@' and a '.' anywhere in it; on
    // failure the message box deletes itself when closed and false stops FinishWith.
    if (!email_->isHidden() && !email.isEmpty()) {
        if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.'))) {
            auto* box = new MessageBox(
                StopBoxRequest(r.Text(capture::kTextError), r.Text(capture::kTextInvalidEmail)),
                this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            return false;
        }
        outcome.email = email;
        StateFile(r.stateFile).Write("User", "Email", email);
    }
    if (!steps_->isHidden()) {
        outcome.steps = Trimmed(steps_->toPlainText());
    }
    // Only ever raised here: a request made earlier is never cleared.
    outcome.terminateRequested =
        outcome.terminateRequested || (!terminate_->isHidden() && terminate_->isChecked());
    return true;
}

void ClassicDialog::FinishWith(int kind, bool sendChoice, bool changeSend) {
    if (!TakeInputs()) {
        return;
    }
    // When changeSend is false, the send choice is left as it was.
    if (changeSend) {
        MutableOutcome().choices.sendReport = sendChoice;
    }
    Finish(kind);
}

// Window close still passes through TakeInputs, so an invalid e-mail address keeps the dialog
// open.
void ClassicDialog::CloseRequested() {
    FinishWith(0, false, false);
}

void ClassicDialog::CloseForCustomButton() {
    FinishWith(0, false, false);
}

}  // namespace rudevudid::ui
