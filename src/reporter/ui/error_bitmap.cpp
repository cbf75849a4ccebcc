/*
 * Paints the error sign at run time instead of loading it. An antialiased disc on a transparent 32
 * x 32 pixmap gets a dark red rim and a radial shade from light red to deep red. Two round-capped
 * white strokes across it form the cross.
 */
#include "reporter/ui/error_bitmap.h"

#include <QPainter>
#include <QRadialGradient>

namespace rudevudid::ui {

QPixmap ErrorBitmap() {
    QPixmap bitmap(32, 32);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits up and left of the disc's centre at (16, 16), so the light part
    // falls toward the top left.
    QRadialGradient shade(QPointF(12, 11), 20);
    shade.setColorAt(0, QColor(255, 110, 100));
    shade.setColorAt(1, QColor(190, 0, 0));
    painter.setPen(QPen(QColor(120, 0, 0), 1.2));
    painter.setBrush(shade);
    painter.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    painter.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
    return bitmap;
}

}  // namespace rudevudid::ui
