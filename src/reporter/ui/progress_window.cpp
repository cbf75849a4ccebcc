/*
 * Builds the send progress window from a DialogRequest. Window flags come from foreground, custom
 * look and keep-on-top. A label and a 0-100 bar sit at fixed geometry with no layout, PaintSurface
 * paints the picture, and Placement sets the position. Text and Percent read back what the setters
 * put in the two widgets.
 */
#include "reporter/ui/progress_window.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <algorithm>

#include "reporter/config/options/text_names.h"
#include "reporter/ui/send_bitmap.h"

namespace rudevudid::ui {

ProgressWindow::ProgressWindow(DialogRequest request, QWidget* parent)
    : ReporterDialog(std::move(request), parent), bitmap_(SendBitmap()) {
    const DialogRequest& r = Request();
    setWindowTitle(r.Text(capture::kTextSend));
    // A tool window with a caption and no close box; background sending keeps the tool style
    // whatever the look.
    Qt::WindowFlags flags = (r.Flag(kCustomLook) || !r.foreground) ? Qt::Tool : Qt::Dialog;
    // Title bar only: no close, minimise or maximise buttons.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (r.foreground || r.Flag(kKeepOnTop)) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    setWindowFlags(flags);
    if (!r.foreground) {
        // A background window shows without taking focus.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    ApplyCustomLook();

    text_ = new QLabel(this);
    text_->setObjectName("text");
    text_->setTextFormat(Qt::PlainText);
    text_->setGeometry(kTextGeometry);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("bar");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setGeometry(kBarGeometry);

    SetWindowSize(kWindowSize.width(), kWindowSize.height());
    move(Placement(r.foreground, ActiveWorkArea()));
}

QPoint ProgressWindow::Placement(bool foreground, const QRect& workArea) {
    if (foreground) {
        return CentreIn(workArea, kWindowSize.width(), kWindowSize.height());
    }
    // Flush with the corner: for a work area QRect(0, 0, 1920, 1040), right() is 1919, so x is
    // 1920 minus the window width.
    return {workArea.right() + 1 - kWindowSize.width(),
            workArea.bottom() + 1 - kWindowSize.height()};
}

QString ProgressWindow::Text() const {
    return text_->text();
}

int ProgressWindow::Percent() const {
    return bar_->value();
}

void ProgressWindow::SetText(const QString& text) {
    text_->setText(text);
}

void ProgressWindow::SetPercent(int percent) {
    // 150 shows as 100, and -5 as 0.
    bar_->setValue(std::clamp(percent, 0, 100));
}

void ProgressWindow::PaintSurface(QPainter& painter) {
    painter.drawPixmap(kBitmapPosition, bitmap_);
}

}  // namespace rudevudid::ui
