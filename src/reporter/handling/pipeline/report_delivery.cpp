#include "reporter/handling/pipeline/report_delivery.h"

#include <condition_variable>
#include <mutex>

#include "reporter/handling/pipeline/reporter_state.h"

namespace rudevudid::capture {
namespace {

std::mutex pendingLock;
std::condition_variable pendingChanged;
bool deliveryPending = false;

}  // namespace

void MarkBackgroundDelivery(bool pending) {
    std::lock_guard guard(pendingLock);
    deliveryPending = pending;
    pendingChanged.notify_all();
}

bool BackgroundDeliveryPending() {
    std::lock_guard guard(pendingLock);
    return deliveryPending;
}

void WaitForBackgroundDelivery() {
    {
        std::unique_lock guard(pendingLock);
        if (!deliveryPending) {
            return;
        }
        pendingChanged.wait(guard, [] { return !deliveryPending; });
    }
    // The delivery's thread may still be carrying out the terminate or restart it ends with:
    // it holds the global lock until then, and a restart must not be cut off either.
    std::lock_guard guard(TheReporter().globalLock);
}

}  // namespace rudevudid::capture
