/*
 * Gives the exception dialogs their shared behaviour: placement centred on a monitor's work area,
 * and a lifecycle in which the close box, Escape, the auto-close countdown and the paint watchdog
 * all become CloseRequested calls. Subclasses turn a close request into a single Finish call.
 * Finish works only once: it stops both timers, removes the application-wide event filter, stores
 * the kind in the outcome, emits Finished and then ends the modal loop through done(). The
 * countdown and watchdog are armed on the first show only. User input seen by the filter restarts
 * the countdown, so the dialog closes only after AutoCloseSeconds seconds without input.
 */
#include "reporter/ui/reporter_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QPainter>
#include <QScreen>

#include "reporter/config/options/text_names.h"

namespace rudevudid::ui {
namespace {

// The window system decides when a new window is first exposed; a dialog that stays unpainted
// this long is taken as one that cannot be shown.
constexpr int kPaintGraceMs = 15000;

// Plain integer division truncates towards zero, so negatives are handled apart: -5 gives -((5 +
// 1) / 2) = -3 where -5 / 2 would give -2, while 7 gives 3.
int FloorHalf(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

// The screen of the active window comes first, then the screen under the pointer, then the primary
// screen; if there is no screen at all, a 1024 x 768 area at the origin is assumed.
QRect ActiveWorkArea() {
    const QWidget* active = QApplication::activeWindow();
    QScreen* screen = active ? active->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Example: an area of (0, 0, 1920, 1080) and a 480 x 273 window give left 0 + FloorHalf(1440) =
// 720 and top FloorHalf(807) = 403; a window one pixel wider than the area gets FloorHalf(-1) =
// -1, so it overhangs both edges.
QPoint CentreIn(const QRect& area, int width, int height) {
    return {area.left() + FloorHalf(area.width() - width),
            area.top() + FloorHalf(area.height() - height)};
}

QPoint CentreOnActiveMonitor(int width, int height) {
    return CentreIn(ActiveWorkArea(), width, height);
}

// The outcome starts with the request's choices so that subclasses can change them through
// MutableOutcome. The auto-close timer ticks once a second, and the watchdog is single-shot, with
// PaintWatch re-arming it.
ReporterDialog::ReporterDialog(DialogRequest request, QWidget* parent)
    : QDialog(parent), request_(std::move(request)), fonts_(DialogFonts::Create()) {
    outcome_.choices = request_.choices;
    setWindowTitle(request_.Text(capture::kTextErrorOccurred));
    setFont(fonts_.message);
    if (request_.Flag(kKeepOnTop)) {
        setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    autoClose_.setInterval(1000);
    connect(&autoClose_, &QTimer::timeout, this, &ReporterDialog::AutoCloseTick);
    paintWatchdog_.setSingleShot(true);
    connect(&paintWatchdog_, &QTimer::timeout, this, &ReporterDialog::PaintWatch);
}

void ReporterDialog::ApplyCustomLook() {
    if (!request_.Flag(kCustomLook)) {
        return;
    }
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(212, 208, 200));
    look.setColor(QPalette::WindowText, Qt::black);
    setPalette(look);
}

void ReporterDialog::SetWindowSize(int width, int height) {
    // The outer size includes the frame and caption, so 480 x 273 leaves a client area of 474 x
    // 249.
    setFixedSize(width - 2 * kFrameWidth, height - 2 * kFrameHeight - kCaptionHeight);
}

void ReporterDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // shownFor_ becomes valid on the first show, so showing the dialog again repeats neither the
    // beep nor the filter nor the timers.
    if (shownFor_.isValid()) {
        return;
    }
    shownFor_.start();
    // The message box presentation comes without the error sound.
    if (request_.beep && request_.dialog != QLatin1String("messagebox")) {
        QApplication::beep();
    }
    if (request_.autoCloseSeconds > 0) {
        // The filter is installed on the whole application, so input into any child widget reaches
        // eventFilter and restarts the count.
        qApp->installEventFilter(this);
        autoClose_.start();
    }
    // The first check comes after 1 ms; after that PaintWatch polls every 50 ms until a paint
    // arrives or kPaintGraceMs has passed.
    paintWatchdog_.start(1);
}

void ReporterDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    outcome_.painted = true;
    QPainter painter(this);
    PaintSurface(painter);
}

void ReporterDialog::PaintWatch() {
    if (outcome_.painted || finished_) {
        return;
    }
    if (shownFor_.elapsed() < kPaintGraceMs) {
        paintWatchdog_.start(50);
        return;
    }
    CloseRequested();
}

bool ReporterDialog::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            // Any of these inputs restarts the count; returning false still lets the event reach
            // its target.
            autoCloseCount_ = 0;
            break;
        default:
            break;
    }
    return false;
}

void ReporterDialog::AutoCloseTick() {
    // One tick comes each second, so with autoCloseSeconds 30 the 30th tick without input closes
    // the dialog.
    if (++autoCloseCount_ >= request_.autoCloseSeconds) {
        autoCloseCount_ = 0;
        CloseRequested();
    }
}

void ReporterDialog::closeEvent(QCloseEvent* event) {
    // A close that comes before Finish is refused and turned into a close request, so the window
    // stays open until Finish decides.
    if (!finished_) {
        event->ignore();
        CloseRequested();
        return;
    }
    QDialog::closeEvent(event);
}

void ReporterDialog::reject() {
    // QDialog::reject is not called, so Escape cannot end the modal loop on its own; only Finish
    // does that, through done().
    if (!finished_) {
        CloseRequested();
    }
}

void ReporterDialog::Finish(int kind) {
    if (finished_) {
        return;
    }
    finished_ = true;
    autoClose_.stop();
    paintWatchdog_.stop();
    // The timers stop and the filter goes before Finished is emitted, so no further tick or input
    // reset arrives once the outcome is final.
    qApp->removeEventFilter(this);
    outcome_.kind = kind;
    emit Finished(outcome_);
    // Kind 0 ends with Accepted and any other kind with Rejected.
    done(kind == 0 ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace rudevudid::ui
