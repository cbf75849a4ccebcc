#pragma once

#include <string>
#include <vector>

namespace rudevudid::delivery::platform {

struct ProcessOutcome {
    int startError = 0;  // errno when the program could not be started, else 0
    int exitCode = -1;   // its exit status; 128 + the signal's number when a signal ended it
};

// Starts `arguments[0]` (looked up in PATH) with the arguments and this process's environment,
// and waits until it ends. Its standard output goes to this process's standard error: standard
// output belongs to the program that carries the reporter. Standard input is /dev/null.
ProcessOutcome RunAndWait(const std::vector<std::string>& arguments);

}  // namespace rudevudid::delivery::platform
