#pragma once

namespace rudevudid::capture {

// Keeps the program's own windows alive while a reporter dialog is up: called on the program's
// main thread, it processes the events waiting there without user input (keyboard and mouse
// stay with the dialog). Must not block.
using MainThreadEventPump = void (*)();

// Installed by the live reporter at start-up (or by a program with an event loop of its own);
// none: the waiting main thread only runs the reporter's posted callbacks.
void SetMainThreadEventPump(MainThreadEventPump pump);

// Marks the time a dialog is on screen; the main thread pumps its events only then, and a
// thread that waits for its report waits as long as the user takes. DialogOnScreen may be read
// in a signal handler.
void SetDialogOnScreen(bool showing);
bool DialogOnScreen();

// From the failing thread's wait loop: pumps once when it is the main thread and a dialog is
// showing. A pump's exception is swallowed: the program's events must not end its report.
void PumpMainThreadEventsWhileDialog();

}  // namespace rudevudid::capture
