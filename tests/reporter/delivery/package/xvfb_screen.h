#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace rudevudid::delivery::testing {

// A private Xvfb server on a free display number (chosen by the server itself), with a black
// root window, reached through its local socket only; stopped when the object goes away.
class XvfbScreen {
  public:
    XvfbScreen(int width, int height);
    ~XvfbScreen();
    XvfbScreen(const XvfbScreen&) = delete;
    XvfbScreen& operator=(const XvfbScreen&) = delete;

    bool Running() const { return display_ != nullptr; }
    // ":N", for DISPLAY.
    const std::string& Name() const { return name_; }
    // The test's own connection, for painting.
    Display* Connection() const { return display_; }

    // A window at (x, y) showing `rgb` (width * height * 3 bytes, rows from the top) as its
    // background, mapped; returns when the server has painted it.
    Window ShowPicture(int x, int y, int width, int height, const std::string& rgb);
    // A window of one colour (0xRRGGBB).
    Window ShowColour(int x, int y, int width, int height, unsigned long rgb);

  private:
    pid_t server_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// DISPLAY for the lifetime of the object (unset for nullopt); the old value comes back after.
class DisplayVariable {
  public:
    explicit DisplayVariable(const std::optional<std::string>& value);
    ~DisplayVariable();
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

  private:
    std::optional<std::string> saved_;
};

}  // namespace rudevudid::delivery::testing
