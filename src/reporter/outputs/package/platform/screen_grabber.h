#pragma once

#include <memory>
#include <optional>

#include "reporter/outputs/package/picture.h"

namespace rudevudid::delivery {

// The window system's part of the screenshot.
class ScreenGrabber {
  public:
    virtual ~ScreenGrabber() = default;

    // Takes the picture as CaptureScreen describes it (area, focus frame, cursor). Empty when
    // there is no display or the picture cannot be taken.
    virtual std::optional<RgbPicture> Grab(bool foregroundOnly) = 0;
};

// The grabber this program was built with, or null when it was built without one. The package
// defines it weakly as null, so that it needs no window system; the Screenshot component
// (rudevudid_screenshot, linked whole by rudevudid_link) replaces that with the X11 grabber
// (Xlib XGetImage of the root window), which opens its own connection to the display named by
// DISPLAY for each picture, so it works from any thread.
std::unique_ptr<ScreenGrabber> MakeScreenGrabber();

}  // namespace rudevudid::delivery
