/*
 * Paints the send picture at run time into a transparent 32 x 32 pixmap with antialiasing: first
 * an envelope filled with a pale-to-tan gradient and outlined with its flap, then a green arrow
 * drawn over it.
 */
#include "reporter/ui/send_bitmap.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace rudevudid::ui {

QPixmap SendBitmap() {
    QPixmap bitmap(32, 32);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // The envelope, lower left.
    const QRectF envelope(1.5, 11.5, 22, 16);
    // The gradient runs diagonally from the envelope's top-left to its bottom-right corner.
    QLinearGradient paper(envelope.topLeft(), envelope.bottomRight());
    paper.setColorAt(0, QColor(255, 255, 250));
    paper.setColorAt(1, QColor(215, 210, 190));
    painter.setPen(QPen(QColor(90, 85, 70), 1));
    painter.setBrush(paper);
    painter.drawRect(envelope);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    flap.lineTo(envelope.center().x(), envelope.top() + 9);
    flap.lineTo(envelope.topRight());
    // The flap is only stroked, so just its V line shows on the paper.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flap);

    // The arrow that carries it away, upper right.
    QPainterPath arrow;
    // The arrow's first corner (14, 12) lies inside the envelope, which starts at y 11.5, so the
    // arrow overlaps the letter's top edge.
    arrow.moveTo(14, 12);
    arrow.lineTo(22, 7);
    arrow.lineTo(20, 3);
    arrow.lineTo(30.5, 4.5);
    arrow.lineTo(26, 14);
    arrow.lineTo(24, 10.5);
    arrow.lineTo(16, 15.5);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(0, 70, 20), 1));
    painter.setBrush(QColor(40, 170, 60));
    painter.drawPath(arrow);
    return bitmap;
}

}  // namespace rudevudid::ui
