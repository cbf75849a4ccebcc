// The Qt probe is a queued call to the application object: Qt runs it on the main thread when
// its event loop comes to it. The call object is the small one of Qt's own functor calls (a
// reference count and one function pointer that answers "destroy" and "call"), so the probe
// needs nothing of Qt at build time and only two symbols at run time.

#include <dlfcn.h>

#include <atomic>
#include <cstdint>

#include "reporter/sources/watchdog/event_loop_probe.h"

namespace rudevudid::capture {
namespace {

// QMetaObject::invokeMethodImpl(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType,
// void*): static, answers whether the call was posted.
using InvokeMethodImpl = bool (*)(void* object, void* slot, int type, void* ret);
constexpr const char* kInvokeMethodImpl =
    "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
    "ConnectionTypeEPv";
// QCoreApplication::self: the application object, null before it is made and once it goes.
constexpr const char* kApplication = "_ZN16QCoreApplication4selfE";
constexpr int kQueuedConnection = 2;

// The operations Qt asks of a call object.
constexpr int kDestroy = 0;
constexpr int kCall = 1;

// The number of the probe processed last; it outlives every call object that Qt still holds.
std::atomic<std::uint64_t> answeredProbe = 0;

// Laid out as Qt's QtPrivate::QSlotObjectBase: reference count, then the operation function.
struct ProbeCall {
    using Operation = void (*)(int which, ProbeCall* self, void* receiver, void** arguments,
                               bool* result);
    std::atomic<int> references = 1;
    Operation operation;
    std::uint64_t number;
};

void RunProbeCall(int which, ProbeCall* self, void*, void**, bool*) {
    if (which == kDestroy) {
        delete self;
    } else if (which == kCall) {
        answeredProbe = self->number;
    }
}

class QtEventLoopProbe final : public EventLoopProbe {
  public:
    bool LoopExists() override { return Application() != nullptr; }

    bool Post() override {
        void* application = Application();
        if (application == nullptr) {
            return false;
        }
        auto* call = new ProbeCall{1, RunProbeCall, ++posted_};
        // Qt takes the call object over, also when it refuses the call.
        return invoke_(application, call, kQueuedConnection, nullptr);
    }

    bool Answered() override { return posted_ != 0 && answeredProbe.load() == posted_; }

  private:
    // Qt may be loaded after start-up (a plugin), so the symbols are looked for until found.
    void* Application() {
        if (invoke_ == nullptr || application_ == nullptr) {
            invoke_ = reinterpret_cast<InvokeMethodImpl>(dlsym(RTLD_DEFAULT, kInvokeMethodImpl));
            application_ = static_cast<void**>(dlsym(RTLD_DEFAULT, kApplication));
            if (invoke_ == nullptr || application_ == nullptr) {
                return nullptr;
            }
        }
        return __atomic_load_n(application_, __ATOMIC_ACQUIRE);
    }

    InvokeMethodImpl invoke_ = nullptr;
    void** application_ = nullptr;
    std::uint64_t posted_ = 0;
};

}  // namespace

std::unique_ptr<EventLoopProbe> CreateQtEventLoopProbe() {
    return std::make_unique<QtEventLoopProbe>();
}

}  // namespace rudevudid::capture
