#pragma once

namespace rudevudid::capture {

// Runs one start-up or shutdown step of the reporter. A step that throws calls the internal
// error procedure with "<name> (Address: <step address>)" and ends silently: the program must
// start and end whatever the reporter's state.
void RunCriticalStep(const char* name, void (*step)());

// The reporter's own start (the step "RDReporter.Init"): options from the running module's
// stored block, module records, the shared options block, the main thread's record, the
// options lookup, the thread suspend handler and the address-space reserve. A module without a
// stored block leaves the reporter uninitialised, and every entry then passes exceptions on.
// The entry points of the runtime, the signals and the freeze watchdog are installed by
// whoever calls this.
void StartReporter();

// The reporter's shutdown ("RDReporter.Done"): waits for a handling in progress, then
// removes the shared options block, the lookup and the state, and runs the added shutdown
// steps. Entry points and the freeze watchdog must be stopped before.
void StopReporter();

// Adds a step that every later shutdown runs once the handling has ended, the last added first:
// how a part that only some programs link (the hooking library) has its changes undone without
// the shutdown knowing it. Thread-safe; not for signal handlers.
void AddShutdownStep(void (*step)());

}  // namespace rudevudid::capture
