#include "reporter/capture/pipeline/listeners.h"

#include <algorithm>
#include <mutex>

namespace rudevudid::capture {
namespace {

// Never destroyed, as the reporter's other process-wide state: other threads may still report
// while the process exits.
std::mutex& ListenersLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<TRudevuDidListener*>& Listeners() {
    static auto* listeners = new std::vector<TRudevuDidListener*>;
    return *listeners;
}

void CallSwallowing(const std::function<void(TRudevuDidListener&)>& call,
                    TRudevuDidListener& listener) {
    try {
        call(listener);
    } catch (...) {
        // A listener's failure must not change the handling of the exception.
    }
}

}  // namespace

void RegisterRudevuDidListener(TRudevuDidListener* listener) {
    std::lock_guard guard(ListenersLock());
    Listeners().push_back(listener);
}

void UnregisterRudevuDidListener(TRudevuDidListener* listener) {
    std::lock_guard guard(ListenersLock());
    auto& listeners = Listeners();
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

TRudevuDidListener& RudevuDidGlobalHandlers() {
    static auto* handlers = new TRudevuDidListener;
    return *handlers;
}

void ForEachListener(const std::function<void(TRudevuDidListener&)>& call) {
    std::vector<TRudevuDidListener*> listeners;
    {
        std::lock_guard guard(ListenersLock());
        listeners = Listeners();
    }
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        CallSwallowing(call, **it);
    }
    CallSwallowing(call, RudevuDidGlobalHandlers());
}

}  // namespace rudevudid::capture
