#pragma once

#include <functional>

namespace rudevudid::capture {

// Keeps the program's own windows alive while a reporter dialog is up: called on the program's
// main thread, it processes the events waiting there without user input (keyboard and mouse
// stay with the dialog). Must not block. The reporter's services carry the program's (none: the
// waiting main thread only runs the reporter's posted callbacks).
using MainThreadEventPump = std::function<void()>;

// Marks the time a dialog is on screen; the main thread pumps its events only then, and a
// thread that waits for its report waits as long as the user takes. DialogOnScreen may be read
// in a signal handler.
void SetDialogOnScreen(bool showing);
bool DialogOnScreen();

// From the failing thread's wait loop: runs `pump` once when this is the main thread and a
// dialog is showing. A pump's exception is swallowed: the program's events must not end its
// report.
void PumpMainThreadEventsWhileDialog(const MainThreadEventPump& pump);

}  // namespace rudevudid::capture
