// screenshot_png FILE: captures the screen of DISPLAY, reduces it to 256 colours and writes
// the palette PNG, as the reporter does when an exception is handled.
#include <cstdio>

#include "reporter/outputs/package/screenshot.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    rudevudid::delivery::CaptureScreen(false);
    if (!rudevudid::delivery::HasScreenshot()) {
        std::fprintf(stderr, "no picture: is DISPLAY set?\n");
        return 1;
    }
    rudevudid::delivery::SaveScreenshotPng(argv[1]);
    rudevudid::delivery::ReleaseScreenshot();
    return 0;
}
