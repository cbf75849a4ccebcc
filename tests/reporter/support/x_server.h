#pragma once

#include <sys/types.h>

#include <string>

namespace rudevudid::testing {

// A real X server for one test: Xvfb on a display number it picks itself (-displayfd), only on
// its local socket (no TCP), stopped (and reaped) when the object goes away.
class XServer {
  public:
    XServer();  // throws std::runtime_error when Xvfb does not come up within a minute
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", the value of DISPLAY for its clients.
    const std::string& Display() const { return display_; }

    // Stops the server before its time: its clients lose their connection.
    void Stop();

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace rudevudid::testing
