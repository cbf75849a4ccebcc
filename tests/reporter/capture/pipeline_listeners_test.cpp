// Listeners unregistered while an event runs: once unregistering returns, the listener is not
// called and no call of it runs any more, so that its owner may destroy it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "reporter/handling/pipeline/listeners.h"

namespace rudevudid::capture {
namespace {

// An event whose handler is the custom button's.
void RaiseEvent() {
    ForEachOwnListener([](TRudevuDidListener& listener) {
        if (listener.OnCustomButtonClick) {
            TRurudoExceptionRecord record;
            bool closeDialog = false;
            listener.OnCustomButtonClick(record, closeDialog);
        }
    });
}

TEST(Listeners, OneUnregisteredByAnEarlierReceiverOfTheEventIsNotCalled) {
    TRudevuDidListener first, second;
    bool secondCalled = false;
    second.OnCustomButtonClick = [&](TRurudoExceptionRecord&, bool&) { secondCalled = true; };
    first.OnCustomButtonClick = [&](TRurudoExceptionRecord&, bool&) {
        UnregisterRudevuDidListener(&second);
    };
    RegisterRudevuDidListener(&second);
    RegisterRudevuDidListener(&first);  // the last registered is called first
    RaiseEvent();
    UnregisterRudevuDidListener(&first);
    EXPECT_FALSE(secondCalled);
}

TEST(Listeners, UnregisteringWaitsForItsCallInAnotherThread) {
    TRudevuDidListener listener;
    std::promise<void> entered;
    std::atomic<bool> removing = false;
    std::atomic<bool> finished = false;
    listener.OnCustomButtonClick = [&](TRurudoExceptionRecord&, bool&) {
        entered.set_value();
        while (!removing) {
            std::this_thread::yield();
        }
        // Time for an unregistering that did not wait to return before the call ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    };
    RegisterRudevuDidListener(&listener);
    std::thread event(RaiseEvent);
    entered.get_future().wait();
    removing = true;
    UnregisterRudevuDidListener(&listener);
    EXPECT_TRUE(finished);
    event.join();
}

TEST(Listeners, AHandlerMayUnregisterItsOwnListener) {
    TRudevuDidListener listener;
    int calls = 0;
    listener.OnCustomButtonClick = [&](TRurudoExceptionRecord&, bool&) {
        ++calls;
        UnregisterRudevuDidListener(&listener);
    };
    RegisterRudevuDidListener(&listener);
    RaiseEvent();
    RaiseEvent();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace rudevudid::capture
