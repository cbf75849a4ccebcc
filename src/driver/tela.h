#pragma once

namespace emitdav::driver {

// Decides, before the Qt application exists, whether this run has a display. Without one
// (neither DISPLAY nor WAYLAND_DISPLAY, or Qt's offscreen or minimal platform asked for) the
// run is headless, and Qt is told to use its offscreen platform so that it starts at all.
bool PrepararTela();

}  // namespace emitdav::driver
