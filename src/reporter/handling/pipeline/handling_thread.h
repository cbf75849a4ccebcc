#pragma once

#include <functional>

#include "reporter/handling/pipeline/main_thread_pump.h"

namespace rudevudid::capture {

// Runs `sequence` on a new `TExceptionThread` with the highest priority that the process may
// give it, while the calling thread waits: every 10 ms it runs the callback that the sequence
// posted to it, if any, so that listeners run in the thread that raised, and while a dialog is
// up on the main thread it runs `pump`. Returns when the sequence has ended. Not for signal
// handlers.
void RunOnExceptionThread(const std::function<void()>& sequence, const MainThreadEventPump& pump);

// Whether the calling thread is a `TExceptionThread` of RunOnExceptionThread (and so not the
// failing thread, which waits for it).
bool RunsOnExceptionThread();

// From the handling sequence: runs `callback` in the failing thread and returns when it has
// run. Runs it at once when no thread waits (a fatal signal's thread waits in its signal
// handler, where listener code must not run) or when called from the failing thread itself.
void RunInFailingThread(const std::function<void()>& callback);

// Gives the calling thread the highest scheduling priority it may have: the real-time policy
// when the process is allowed it, else the lowest nice value it may take; unchanged otherwise.
void RaiseToHighestPriority();

}  // namespace rudevudid::capture
