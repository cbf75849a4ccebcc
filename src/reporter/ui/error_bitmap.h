#pragma once

#include <QPixmap>

namespace rudevudid::ui {

// RD_ERROR, the 32 x 32 error sign of the dialogs' header: a red disc with a white cross.
QPixmap ErrorBitmap();

}  // namespace rudevudid::ui
