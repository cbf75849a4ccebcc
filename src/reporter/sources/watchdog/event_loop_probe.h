#pragma once

#include <memory>

namespace rudevudid::capture {

// Asks the program's main event loop whether it still processes events. The watchdog owns one
// and calls it from its own thread only.
class EventLoopProbe {
  public:
    virtual ~EventLoopProbe() = default;

    // True while the loop can be probed (its application object exists); false before it is
    // made, after it is gone, or in a program without such a loop.
    virtual bool LoopExists() = 0;

    // Posts one probe into the loop; false when none could be posted. A probe posted earlier
    // and not yet processed counts no longer.
    virtual bool Post() = 0;

    // True once the loop has processed the probe posted last.
    virtual bool Answered() = 0;
};

// The probe of a Qt program's event loop, found in the loaded Qt libraries when the program
// has them (nothing of Qt is linked). A program without Qt gets a probe whose loop never
// exists.
std::unique_ptr<EventLoopProbe> CreateQtEventLoopProbe();

}  // namespace rudevudid::capture
