#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rudevudid::capture {

// What ends the program after a report: `TerminateOperation` and `RepeatAction` values.
enum TerminateKind : std::uint8_t {
    kTerminateNone = 0,
    kTerminateEnd = 1,
    kTerminateRestart = 2,
};

// The environment variable that counts restarts in quick succession (see RestartAllowed).
inline constexpr const char* kRestartCountVariable = "_RudevuDidRestarts";

// A program that fails again within a minute of its restart must not restart forever: after
// the third such restart in a row the restart becomes a plain end. `restartsSoFar` is the value
// of kRestartCountVariable in this process, `upSeconds` how long it has run.
bool RestartAllowed(int restartsSoFar, long upSeconds);

// Starts the program again with its own command line (/proc/self/cmdline), in `startDirectory`,
// with kRestartCountVariable set for the loop check. The new program stays in the program's
// process group (a shell, `timeout` and Ctrl-C still reach it) and starts with the scheduling
// policy, priority and nice value the program had at its start, not with the raised ones of
// the reporter's thread that restarts it. Returns false when it could not be started.
bool RestartProgram(const std::string& startDirectory, int restartCount);

// Carries out a requested operation: restart (when allowed), then, for both, the reporter's
// shutdown tasks that must not be lost (`beforeExit`) and the end of the process with exit
// code 1. Does not return.
[[noreturn]] void CarryOutTerminateOperation(TerminateKind kind, const std::string& startDirectory,
                                             long upSeconds, void (*beforeExit)());

}  // namespace rudevudid::capture
