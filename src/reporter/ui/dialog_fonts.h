#pragma once

#include <QFont>

namespace rudevudid::ui {

// The fonts every reporter dialog draws with. Locales of the Western character set get the
// "Verdana", "Lucida Console", "Tahoma" faces at 8 points, others "MS Sans Serif", "Courier New",
// "Courier New" at 10; fontconfig puts its nearest face in place of one that is not installed.
struct DialogFonts {
    QFont caption;
    QFont message;
    QFont messageBoldUnderline;
    QFont messageUnderline;
    QFont messageBold;
    QFont fixed;
    QFont list;

    // Built for the user's locale and the screen's vertical resolution.
    static DialogFonts Create();
};

// Size in pixels of an 8- or 10-point face: points x vertical dots per inch / 72, rounded.
int PointsToPixels(int points, int dpiY);

}  // namespace rudevudid::ui
