// screen_paint FILE.ppm: makes a binary PPM (P6, 8-bit channels) the background of the root
// window of DISPLAY, so that the screenshot benchmark captures a known picture.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ppm\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    file >> magic >> width >> height >> maximum;
    // Skips the single whitespace byte after the maximum value, so rgb starts at the first pixel's
    // red byte.
    file.get();
    const std::string rgb((std::istreambuf_iterator<char>(file)), {});
    // Only the first width × height × 3 bytes are used; extra bytes are ignored and a short file
    // is refused.
    if (magic != "P6" || maximum != 255 || rgb.size() < size_t(width) * height * 3) {
        std::fprintf(stderr, "%s: not a binary PPM of 8-bit channels\n", argv[1]);
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data() + i * 3);
        // Each pixel becomes one 32-bit word 0x00RRGGBB, so bytes 0x12 0x34 0x56 give 0x00123456,
        // matching the depth-24 image with 32-bit units created below.
        pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), width, height, 32, 0);
    const Pixmap pixmap = XCreatePixmap(display, root, width, height, 24);
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height);
    // XDestroyImage would otherwise free that memory; XPutImage has already sent the pixels to the
    // pixmap.
    image->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image);
    XFreeGC(display, gc);
    // The server keeps the background after the pixmap is freed, XClearWindow repaints the root
    // with it, and XCloseDisplay flushes these requests before the program ends.
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XFreePixmap(display, pixmap);
    XCloseDisplay(display);
    return 0;
}
