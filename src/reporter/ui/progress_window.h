#pragma once

#include <QPixmap>

#include "reporter/ui/reporter_dialog.h"

class QLabel;
class QProgressBar;

namespace rudevudid::ui {

// The send progress window: the send picture, the current step and a bar from 0 to 100. It is
// opened in front of the other windows and centred, or, for sending in the background, quietly
// in the bottom-right corner of the work area. The user cannot close it: it belongs to the
// sending and closes when the reporter says so.
class ProgressWindow : public ReporterDialog {
    Q_OBJECT
  public:
    // Client area of the 174 x 34 unit template, and its two controls.
    static constexpr QSize kClientSize{261, 55};
    static constexpr QRect kTextGeometry{47, 10, 204, 16};
    static constexpr QRect kBarGeometry{47, 26, 204, 16};
    static constexpr QPoint kBitmapPosition{8, 8};
    // The window with the frame and caption the layout counts.
    static constexpr QSize kWindowSize{kClientSize.width() + 2 * kFrameWidth,
                                       kClientSize.height() + 2 * kFrameHeight + kCaptionHeight};

    explicit ProgressWindow(DialogRequest request, QWidget* parent = nullptr);

    bool Foreground() const { return Request().foreground; }
    QString Text() const;
    int Percent() const;

    void SetText(const QString& text);
    // Values outside 0..100 are taken as the nearest end.
    void SetPercent(int percent);
    // Closes the window for good.
    void CloseWindow() { Finish(0); }

    // Where the outer window goes: centred for a foreground window, else in the bottom-right
    // corner of `workArea`.
    static QPoint Placement(bool foreground, const QRect& workArea);

  protected:
    // Closing belongs to the reporter: the close request of a user, Escape and the paint
    // watchdog leave the window as it is.
    void CloseRequested() override {}
    void PaintSurface(QPainter& painter) override;

  private:
    QPixmap bitmap_;
    QLabel* text_;
    QProgressBar* bar_;
};

}  // namespace rudevudid::ui
