#pragma once

#include <QPixmap>

namespace rudevudid::ui {

// The row icons of the group lists, 16 x 16: 0 RD_DLL (a library), 1 RD_BPL (a package),
// 2 RD_VCL (a program window), 3 RD_PAS (a source page). Their top-left pixel is the
// transparent colour, as the lists draw them.
QPixmap RowIcon(int index);
// RD_PLUS (a collapsed group) and RD_MINUS (an expanded one), 13 x 13.
QPixmap GroupSign(bool expanded);

}  // namespace rudevudid::ui
