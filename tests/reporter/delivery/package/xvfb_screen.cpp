/*
 * Starts a private Xvfb server as a child process, learns its display number through a pipe, and
 * opens the test's own connection to it. If any step fails, display_ stays null and Running()
 * answers false. The destructor closes that connection before stopping the server. ShowColour
 * fills a buffer and hands it to ShowPicture, which paints it into a pixmap used as a window's
 * background. DisplayVariable sets DISPLAY for a scope and restores the earlier value afterwards.
 */
#include "xvfb_screen.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace rudevudid::delivery::testing {

namespace {

constexpr int kStartSeconds = 60;

// The display number that Xvfb writes to the -displayfd pipe once it accepts connections.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        // A timeout or an interrupted poll just loops, so the deadline is checked about once a
        // second.
        if (::poll(&wait, 1, 1000) <= 0) {
            continue;
        }
        char c = 0;
        // End of file, meaning the server exited before writing, or a read error gives up with an
        // empty number.
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
    return {};
}

}  // namespace

XvfbScreen::XvfbScreen(int width, int height) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(pipeFds[1]);
    server_ = ::fork();
    // In the child, stdio goes to /dev/null so server output stays out of test output; _exit(127)
    // ends the child if exec fails.
    if (server_ == 0) {
        ::close(pipeFds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                "-br", "-nolisten", "tcp", "-noreset", nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent closed its write end first, so a server that dies unwritten gives end of file
    // instead of blocking until the deadline; a failed fork (negative server_) skips the read.
    const std::string number = server_ > 0 ? ReadDisplayNumber(pipeFds[0]) : "";
    ::close(pipeFds[0]);
    if (number.empty()) {
        return;
    }
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

XvfbScreen::~XvfbScreen() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    if (server_ <= 0) {
        return;
    }
    ::kill(server_, SIGTERM);
    // Waits up to 200 × 50 ms = 10 s for the server to exit after SIGTERM before killing it
    // outright.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(server_, nullptr, WNOHANG) == server_) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
}

Window XvfbScreen::ShowPicture(int x, int y, int width, int height, const std::string& rgb) {
    const int screen = DefaultScreen(display_);
    Visual* visual = DefaultVisual(display_, screen);
    const Window root = DefaultRootWindow(display_);
    const Pixmap pixmap = XCreatePixmap(display_, root, width, height, 24);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data() + i * 3);
        // Packs each RGB triple into 0x00RRGGBB, e.g. bytes 12 34 56 become 0x123456; rgb must
        // hold width * height * 3 bytes.
        pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    XImage* image = XCreateImage(display_, visual, 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), width, height, 32, 0);
    const GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, width, height);
    // Clearing data keeps XDestroyImage from freeing memory the vector still owns.
    image->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image);
    XFreeGC(display_, gc);

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = pixmap;
    // Override-redirect keeps the window at exactly (x, y) and its own size.
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display_, root, x, y, width, height, 0, 24, InputOutput,
                                        visual, CWBackPixmap | CWOverrideRedirect, &attributes);
    XMapWindow(display_, window);
    XFreePixmap(display_, pixmap);
    XSync(display_, False);
    return window;
}

Window XvfbScreen::ShowColour(int x, int y, int width, int height, unsigned long rgb) {
    std::string pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels += static_cast<char>(rgb >> 16);
        pixels += static_cast<char>(rgb >> 8);
        pixels += static_cast<char>(rgb);
    }
    return ShowPicture(x, y, width, height, pixels);
}

DisplayVariable::DisplayVariable(const std::optional<std::string>& value) {
    // The old value is copied now, because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("DISPLAY")) {
        saved_ = old;
    }
    value ? ::setenv("DISPLAY", value->c_str(), 1) : ::unsetenv("DISPLAY");
}

DisplayVariable::~DisplayVariable() {
    saved_ ? ::setenv("DISPLAY", saved_->c_str(), 1) : ::unsetenv("DISPLAY");
}

}  // namespace rudevudid::delivery::testing
