#pragma once

#include "data/mensagens.h"

namespace emitdav::driver {

// The driver's messages on a display: a modal Qt box with one OK button. Needs a QApplication on
// a real display. It lives with the driver, so that the data library needs no widgets.
data::MessageBox& MessageBoxQt();

}  // namespace emitdav::driver
