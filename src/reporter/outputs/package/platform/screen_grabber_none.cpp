#include "reporter/outputs/package/platform/screen_grabber.h"

namespace rudevudid::delivery {

// A program built without the Screenshot component has no grabber. Weak, so that the
// component's definition takes its place at link time: the choice costs nothing at run time
// and the package links no window system.
__attribute__((weak)) std::unique_ptr<ScreenGrabber> MakeScreenGrabber() {
    return nullptr;
}

}  // namespace rudevudid::delivery
