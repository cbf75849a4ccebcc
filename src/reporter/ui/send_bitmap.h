#pragma once

#include <QPixmap>

namespace rudevudid::ui {

// RD_SEND, the 32 x 32 picture of the send progress window: a letter with an arrow leaving it.
QPixmap SendBitmap();

}  // namespace rudevudid::ui
