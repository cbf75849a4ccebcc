/*
 * Builds the message box as a fixed-size dialog from a DialogRequest: an optional style icon and
 * selectable plain text above an OK or Yes/No button row. Each button click and each close request
 * ends in Answer, which stores the button's name in the outcome and finishes the dialog with code
 * 0.
 */
#include "reporter/ui/message_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "reporter/ui/click_label.h"

namespace rudevudid::ui {
namespace {

QStyle::StandardPixmap IconOf(const QString& icon) {
    if (icon == QLatin1String("information")) {
        return QStyle::SP_MessageBoxInformation;
    }
    if (icon == QLatin1String("question")) {
        return QStyle::SP_MessageBoxQuestion;
    }
    if (icon == QLatin1String("warning")) {
        return QStyle::SP_MessageBoxWarning;
    }
    // Any other name, an empty one included, gets the critical icon.
    return QStyle::SP_MessageBoxCritical;
}

}  // namespace

DialogRequest StopBoxRequest(const QString& caption, const QString& text) {
    // Only dialog, caption and text are set; icon and buttons keep what FromJson gives an empty
    // object.
    DialogRequest request = DialogRequest::FromJson({});
    request.dialog = QStringLiteral("messagebox");
    request.caption = caption;
    request.text = text;
    return request;
}

MessageBox::MessageBox(DialogRequest request, QWidget* parent)
    : ReporterDialog(std::move(request), parent) {
    setWindowTitle(Request().caption);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* body = new QHBoxLayout;
    // With "none", the row holds only the text.
    if (Request().icon != QLatin1String("none")) {
        auto* icon = new QLabel;
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        icon->setPixmap(style()->standardIcon(IconOf(Request().icon)).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        body->addWidget(icon);
    }
    auto* text = new QLabel(QtLines(Request().text));
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox;
    // Only "yesno" yields two buttons; any other value, unknown ones included, gives a single OK.
    if (Request().buttons == QLatin1String("yesno")) {
        default_ = buttons->addButton(QDialogButtonBox::Yes);
        connect(default_, &QPushButton::clicked, this, [this] { Answer(QStringLiteral("yes")); });
        connect(buttons->addButton(QDialogButtonBox::No), &QPushButton::clicked, this,
                [this] { Answer(QStringLiteral("no")); });
    } else {
        default_ = buttons->addButton(QDialogButtonBox::Ok);
        connect(default_, &QPushButton::clicked, this, [this] { Answer(QStringLiteral("ok")); });
    }
    default_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Focus only takes once the button belongs to the dialog.
    default_->setFocus();
}

void MessageBox::Answer(const QString& button) {
    MutableOutcome().button = button;
    Finish(0);
}

void MessageBox::CloseRequested() {
    // Uses the same test as the constructor, so the answer always names a button the box shows:
    // "no" for Yes/No, otherwise "ok".
    Answer(Request().buttons == QLatin1String("yesno") ? QStringLiteral("no")
                                                       : QStringLiteral("ok"));
}

}  // namespace rudevudid::ui
