#pragma once

namespace rudevudid::live {

// SIGTERM, SIGINT and SIGHUP end a program without its exit handlers, so the reporter's
// shutdown would never remove the shared options block, which outlives the process. Where the
// program left such a signal at its default action, the reporter's handler removes the block
// and then lets the signal end the program exactly as it would have (killed by that signal).
// A signal the program ignores or handles itself is left alone; a program that installs its
// own handler later replaces this one (and its own exit runs the shutdown). Call once the
// block exists.
void InstallEndingSignalHandlers();

// Removes the block of the process that installed the handlers, from a signal handler whose
// signal ends the process (async-signal-safe; does nothing in a child of fork).
void RemoveSharedBlockOnSignal();

}  // namespace rudevudid::live
