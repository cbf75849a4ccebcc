/*
 * Builds the fonts for the reporter's dialogs from the system locale and the primary screen. A
 * Latin-script locale picks the smaller size and the first set of faces. The message variants
 * start from the application's message-box font, and the fixed and list faces are sized in pixels
 * from the screen's vertical logical resolution.
 */
#include "reporter/ui/dialog_fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QLocale>
#include <QScreen>

namespace rudevudid::ui {
namespace {

// The Western character set: languages written in the Latin script.
bool WesternLocale() {
    return QLocale::system().script() == QLocale::LatinScript;
}

QFont FaceAt(const QString& face, int points, int dpiY, QFont::StyleHint hint, bool fixedPitch) {
    QFont font(face);
    font.setStyleHint(hint);
    font.setFixedPitch(fixedPitch);
    font.setPixelSize(PointsToPixels(points, dpiY));
    return font;
}

}  // namespace

int PointsToPixels(int points, int dpiY) {
    // Adding 36, half of 72, before the integer division rounds to nearest: 8 points at 96 dpi
    // gives (768 + 36) / 72 = 11, for an exact 10.67.
    return (points * dpiY + 36) / 72;
}

DialogFonts DialogFonts::Create() {
    const bool western = WesternLocale();
    const int points = western ? 8 : 10;
    const QString first = western ? QStringLiteral("Verdana") : QStringLiteral("MS Sans Serif");
    const QString second =
        western ? QStringLiteral("Lucida Console") : QStringLiteral("Courier New");
    const QString third = western ? QStringLiteral("Tahoma") : QStringLiteral("Courier New");
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the sizes are worked out for 96 dpi.
    const int dpiY = screen ? qRound(screen->logicalDotsPerInchY()) : 96;

    DialogFonts fonts;
    fonts.message = QApplication::font("QMessageBox");
    fonts.caption = QFont(first);
    fonts.caption.setStyleHint(QFont::SansSerif);
    fonts.caption.setWeight(QFont::Bold);
    // The caption ignores the 8/10-point rule and takes the pixel size Qt resolves for subwindow
    // title bars.
    fonts.caption.setPixelSize(QFontInfo(QApplication::font("QMdiSubWindowTitleBar")).pixelSize());
    fonts.messageBold = fonts.message;
    fonts.messageBold.setWeight(QFont::Bold);
    fonts.messageUnderline = fonts.message;
    fonts.messageUnderline.setUnderline(true);
    fonts.messageBoldUnderline = fonts.messageBold;
    fonts.messageBoldUnderline.setUnderline(true);
    fonts.fixed = FaceAt(second, points, dpiY, QFont::TypeWriter, true);
    // Outside Latin-script locales the list face is also fixed pitch with a typewriter hint.
    fonts.list =
        FaceAt(third, points, dpiY, western ? QFont::SansSerif : QFont::TypeWriter, !western);
    return fonts;
}

}  // namespace rudevudid::ui
