/*
 * Mouse handling for link labels, plus small text measuring helpers that other dialogs use to size
 * and place their widgets.
 */
#include "reporter/ui/click_label.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <climits>

namespace rudevudid::ui {

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Fires only when the left button is released inside the label, so pressing on a link and
    // dragging off it does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Released();
    }
}

int WrappedHeight(const QFont& font, const QString& text, int width) {
    // The INT_MAX / 2 height never limits the wrap.
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap, QtLines(text))
        .height();
}

int TextWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text);
}

QString WithoutAccelerator(QString caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Each "&" is dropped and the character after it kept, so "&&" yields "&"; a lone "&" at
        // the end stays.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        plain += caption[i];
    }
    return plain;
}

QString QtLines(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace rudevudid::ui
