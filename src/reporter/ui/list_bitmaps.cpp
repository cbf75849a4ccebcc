/*
 * Paints the group lists' bitmaps at run time with QPainter on pixmaps filled transparent. RowIcon
 * picks one of four 16 x 16 drawings by index, and GroupSign draws the 13 x 13 fold sign. Pixels a
 * drawing leaves alone stay transparent.
 */
#include "reporter/ui/list_bitmaps.h"

#include <QPainter>

namespace rudevudid::ui {
namespace {

QPixmap Canvas(int size) {
    QPixmap canvas(size, size);
    canvas.fill(Qt::transparent);
    return canvas;
}

void DrawLibrary(QPainter& p) {
    p.setPen(QColor(70, 70, 70));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(2, 3, 11, 10);
    p.fillRect(4, 5, 8, 2, QColor(90, 90, 160));
    p.fillRect(4, 9, 8, 2, QColor(90, 90, 160));
}

void DrawPackage(QPainter& p) {
    p.setPen(QColor(90, 60, 20));
    p.setBrush(QColor(215, 170, 95));
    p.drawRect(2, 5, 11, 9);
    p.drawLine(2, 5, 5, 2);
    p.drawLine(13, 5, 10, 2);
    p.drawLine(5, 2, 10, 2);
    p.fillRect(7, 5, 2, 9, QColor(150, 100, 40));
}

void DrawWindow(QPainter& p) {
    p.setPen(QColor(40, 40, 90));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.fillRect(2, 3, 12, 3, QColor(40, 80, 180));
}

void DrawSource(QPainter& p) {
    p.setPen(QColor(80, 80, 80));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 13);
    p.setPen(QColor(0, 100, 0));
    // Lines fall at y 4, 6, 8 and 10; those at 4 and 8 reach x 11 and the others x 9, so the text
    // lines alternate long and short.
    for (int y = 4; y <= 11; y += 2) {
        p.drawLine(5, y, y % 4 == 0 ? 11 : 9, y);
    }
}

}  // namespace

QPixmap RowIcon(int index) {
    QPixmap icon = Canvas(16);
    QPainter painter(&icon);
    switch (index) {
        case 0:
            DrawLibrary(painter);
            break;
        case 1:
            DrawPackage(painter);
            break;
        case 2:
            DrawWindow(painter);
            break;
        // Any other index, negative ones included, gets the source page.
        default:
            DrawSource(painter);
            break;
    }
    return icon;
}

QPixmap GroupSign(bool expanded) {
    QPixmap sign = Canvas(13);
    QPainter painter(&sign);
    painter.setPen(QColor(120, 140, 170));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 1, 10, 10);
    painter.setPen(Qt::black);
    // The bar across the box is the minus; a collapsed group adds an upright stroke through its
    // middle, which makes a plus.
    painter.drawLine(3, 6, 9, 6);
    if (!expanded) {
        painter.drawLine(6, 3, 6, 9);
    }
    return sign;
}

}  // namespace rudevudid::ui
