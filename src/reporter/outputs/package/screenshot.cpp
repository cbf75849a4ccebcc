#include "reporter/outputs/package/screenshot.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/package/colour_reduction.h"
#include "reporter/outputs/package/palette_png.h"
#include "reporter/outputs/package/platform/screen_grabber.h"

namespace rudevudid::delivery {

namespace {

// One exception is handled at a time, but the send thread may write the picture that the
// handling thread took, so the state is still guarded.
std::mutex screenshotLock;
std::optional<RgbPicture> screenshot;

// A program built without the Screenshot component cannot take the picture its options ask
// for. Each handling records that as its warning; standard error hears it once, not with every
// failure of a long-running program.
void NoteMissingGrabber() {
    capture::RecordWarning(capture::eeShowError, "Screenshot",
                           "This program was built without the Screenshot component.");
    static std::once_flag told;
    std::call_once(told, [] {
        std::fprintf(stderr,
                     "RudevuDid: no screenshot: this program was built without the Screenshot "
                     "component.\n");
    });
}

}  // namespace

void CaptureScreen(bool foregroundOnly) {
    std::optional<RgbPicture> picture;
    try {
        if (const std::unique_ptr<ScreenGrabber> grabber = MakeScreenGrabber()) {
            picture = grabber->Grab(foregroundOnly);
        } else {
            NoteMissingGrabber();
        }
    } catch (const std::exception&) {
        // Without memory for the picture the report goes without it.
    }
    std::lock_guard guard(screenshotLock);
    screenshot = std::move(picture);
}

bool HasScreenshot() {
    std::lock_guard guard(screenshotLock);
    return screenshot.has_value();
}

void SaveScreenshotPng(const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::lock_guard guard(screenshotLock);
    if (!screenshot) {
        return;
    }
    try {
        WritePalettePng(ReduceColours(*screenshot), path);
    } catch (const std::exception&) {
        // A picture that cannot be encoded is left out like one that cannot be written.
    }
}

void ReleaseScreenshot() {
    std::lock_guard guard(screenshotLock);
    screenshot.reset();
}

}  // namespace rudevudid::delivery
