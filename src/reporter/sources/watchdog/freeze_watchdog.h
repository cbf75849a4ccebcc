#pragma once

namespace rudevudid::capture {

// Sets the start and stop of the freeze watchdog into the running module's options (switching
// `ReporterActive` or `FreezeDetection` starts or stops it) and starts it when both are on.
// Called at the reporter's start, once it is initialised.
void InstallFreezeWatchdog();

// Starts the watchdog when `ReporterActive` and `FreezeDetection` are on and none runs yet.
void StartFreezeWatchdog();

// Asks the watchdog to end and waits for it (at most about 250 ms, or until a report of a hang
// in progress is done). Nothing happens when none runs. Must not be called while the caller
// holds the reporter's global lock.
void StopFreezeWatchdog();

}  // namespace rudevudid::capture
