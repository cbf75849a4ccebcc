#pragma once

#include <QLabel>

namespace rudevudid::ui {

// A label that acts when the left mouse button is released over it (the dialogs' links).
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void Released();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Height of text wrapped to this width in this font.
int WrappedHeight(const QFont& font, const QString& text, int width);
// Width of a text in this font.
int TextWidth(const QFont& font, const QString& text);
// A caption without its "&" accelerator marks ("&&" stays one "&").
QString WithoutAccelerator(QString caption);
// CR LF and CR alone as the LF line breaks Qt draws.
QString QtLines(QString text);

}  // namespace rudevudid::ui
