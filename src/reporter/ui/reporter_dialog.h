#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "reporter/ui/dialog_fonts.h"
#include "reporter/ui/dialog_outcome.h"
#include "reporter/ui/dialog_request.h"

namespace rudevudid::ui {

// Frame and caption of a dialog window in pixels. The window manager draws them on Linux; the
// layout rules count window sizes with them, and the client area is the window less these.
inline constexpr int kFrameWidth = 3;
inline constexpr int kFrameHeight = 3;
inline constexpr int kCaptionHeight = 18;

// The left-top corner at which a w x h window is centred on the work area of the monitor that
// holds the active window (else the pointer); halves round towards negative infinity.
QPoint CentreOnActiveMonitor(int width, int height);
// The left-top corner at which a w x h window is centred on `area`, rounded the same way.
QPoint CentreIn(const QRect& area, int width, int height);
// The work area of the monitor that holds the active window, else the pointer's.
QRect ActiveWorkArea();

// What the exception dialogs share: the request they show, their fonts, the outcome they build,
// the auto-close count, the paint watchdog, keep-on-top, the custom look and the beep.
class ReporterDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ReporterDialog(DialogRequest request, QWidget* parent = nullptr);

    const DialogRequest& Request() const { return request_; }
    const DialogOutcome& Outcome() const { return outcome_; }
    const DialogFonts& Fonts() const { return fonts_; }
    bool Painted() const { return outcome_.painted; }
    // Seconds counted towards AutoCloseSeconds since the last user input.
    int AutoCloseCount() const { return autoCloseCount_; }

    // A handler of the custom button event asked to close the dialog.
    virtual void CloseForCustomButton() { Finish(0); }

  signals:
    // The dialog is done; the outcome is final.
    void Finished(const rudevudid::ui::DialogOutcome& outcome);
    // The Help button asks the reporter to raise its custom button event.
    void CustomButtonClicked();

  protected:
    DialogOutcome& MutableOutcome() { return outcome_; }
    // Ends the dialog with this CurrentDialogKind.
    void Finish(int kind);
    // The custom look's client colours, when DialogFlags asks for it (the detailed and request
    // dialogs; the classic one keeps the system's look).
    void ApplyCustomLook();
    // Sizes the client area for a window of this outer size.
    void SetWindowSize(int width, int height);
    // A close request (close box, Escape, auto-close, paint watchdog); by default kind 0.
    virtual void CloseRequested() { Finish(0); }

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Painting of the dialog's own surface, after Painted is set.
    virtual void PaintSurface(QPainter&) {}

  private:
    void AutoCloseTick();
    void PaintWatch();

    DialogRequest request_;
    DialogFonts fonts_;
    DialogOutcome outcome_;
    QTimer autoClose_;
    int autoCloseCount_ = 0;
    QTimer paintWatchdog_;
    QElapsedTimer shownFor_;
    bool finished_ = false;
};

}  // namespace rudevudid::ui
