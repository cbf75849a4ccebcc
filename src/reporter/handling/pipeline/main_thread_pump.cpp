#include "reporter/handling/pipeline/main_thread_pump.h"

#include <unistd.h>

#include <atomic>

namespace rudevudid::capture {
namespace {

std::atomic<bool> dialogShowing = false;

}  // namespace

void SetDialogOnScreen(bool showing) {
    dialogShowing = showing;
}

bool DialogOnScreen() {
    return dialogShowing;
}

void PumpMainThreadEventsWhileDialog(const MainThreadEventPump& pump) {
    if (!pump || !dialogShowing || gettid() != getpid()) {
        return;
    }
    try {
        pump();
    } catch (...) {
        // The program's event handler failed; the handling in progress goes on.
    }
}

}  // namespace rudevudid::capture
