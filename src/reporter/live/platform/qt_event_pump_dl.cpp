#include <dlfcn.h>

#include "reporter/live/platform/qt_event_pump.h"

namespace rudevudid::live {
namespace {

// QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags): static; the flags travel as
// the int they hold.
using ProcessEvents = void (*)(int flags);
constexpr const char* kProcessEvents =
    "_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEE";
// QCoreApplication::self, the application object (null before it exists and after it is gone).
constexpr const char* kApplication = "_ZN16QCoreApplication4selfE";
// QEventLoop::ExcludeUserInputEvents: keyboard and mouse wait for the program's own loop.
constexpr int kExcludeUserInputEvents = 0x01;

}  // namespace

capture::MainThreadEventPump FindQtEventPump() {
    auto* process = reinterpret_cast<ProcessEvents>(dlsym(RTLD_DEFAULT, kProcessEvents));
    auto* application = static_cast<void* const*>(dlsym(RTLD_DEFAULT, kApplication));
    if (process == nullptr || application == nullptr) {
        return {};
    }
    return [process, application] {
        if (*application != nullptr) {
            process(kExcludeUserInputEvents);
        }
    };
}

}  // namespace rudevudid::live
