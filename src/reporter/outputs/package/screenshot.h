#pragma once

#include <string>

namespace rudevudid::delivery {

// The screenshot of one exception, process-wide: at most one exists at a time, and the calls
// below come from the thread that handles the exception (one exception at a time). Without an
// X display (or when the X server refuses) there is no picture and nothing fails.

// Takes the picture at the moment the exception is handled, before any dialog shows, replacing
// an older one. With `foregroundOnly` (SendFlags 0x0020) the active window, frame included;
// otherwise the monitors that this process's visible windows lie on, or the whole screen when
// it has none. The window with the keyboard focus is framed in red twice, and the mouse cursor
// is drawn where the pointer is.
void CaptureScreen(bool foregroundOnly);

// Whether a picture is held.
bool HasScreenshot();

// Reduces the picture to at most 256 colours and writes it as a palette PNG. Does nothing for
// an empty path or without a picture; a failure to write leaves no file and is not reported.
void SaveScreenshotPng(const std::string& path);

// Drops the picture (after the PNG was written, or when no report is sent).
void ReleaseScreenshot();

}  // namespace rudevudid::delivery
