#pragma once

namespace rudevudid::capture {

// Starts the watchdog when the reporter is initialised, `ReporterActive` and `FreezeDetection`
// are on and none runs yet. Called at the reporter's start, and by the running module's options
// (the reporter's services hand this and StopFreezeWatchdog to them) when either is switched.
void StartFreezeWatchdog();

// Asks the watchdog to end and waits for it (at most about 250 ms, or until a report of a hang
// in progress is done). Nothing happens when none runs. Must not be called while the caller
// holds the reporter's global lock.
void StopFreezeWatchdog();

}  // namespace rudevudid::capture
