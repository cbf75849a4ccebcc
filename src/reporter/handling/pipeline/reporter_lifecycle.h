#pragma once

#include "reporter/handling/pipeline/reporter_services.h"

namespace rudevudid::capture {

// Runs one start-up or shutdown step of the reporter. A step that throws calls the internal
// error procedure with "<name> (Address: <step address>)" and ends silently: the program must
// start and end whatever the reporter's state.
void RunCriticalStep(const char* name, void (*step)());

// The reporter's own start (the step "RDReporter.Init"): options from the running module's
// stored block (made with the services' freeze watchdog control, and served to
// CurrentRudevuDidOptions), module records, the shared options block, the main thread's record,
// `services` kept in the state, the thread suspend handler and the address-space reserve. A
// module without a stored block leaves the reporter uninitialised, and every entry then passes
// exceptions on. The entry points of the runtime, the signals and the freeze watchdog are
// installed and started by whoever calls this.
void StartReporter(ReporterServices services);

// The reporter's shutdown ("RDReporter.Done"): waits for a handling in progress, then
// takes back the options served to CurrentRudevuDidOptions, runs the added shutdown steps,
// removes the shared options blocks and frees the address-space reserve. Entry points and the
// freeze watchdog must be stopped before.
void StopReporter();

// Adds a step that every later shutdown runs once the handling has ended, the last added first:
// how a part that only some programs link (the hooking library) has its changes undone without
// the shutdown knowing it. Thread-safe; not for signal handlers.
void AddShutdownStep(void (*step)());

}  // namespace rudevudid::capture
