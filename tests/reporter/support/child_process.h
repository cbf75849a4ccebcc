#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace rudevudid::testing {

struct ProcessResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string output;  // standard output
    std::string errors;  // standard error
};

// A program started by a test and not yet waited for: run with `arguments` in `folder`, with
// the test's environment changed by `environment` (an empty value removes the variable) and
// standard input closed. Killed if it goes away without having been waited for, so that a
// failing test leaves nothing running.
class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& folder, const std::map<std::string, std::string>& environment);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;

    // Reads its output until it ends and waits for it. A program still running after
    // `limitSeconds` is killed (status 128 + SIGKILL).
    ProcessResult Wait(int limitSeconds = 60);

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    int errors_ = -1;
};

// Runs `program` as ChildProcess does and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder,
                         const std::map<std::string, std::string>& environment = {},
                         int limitSeconds = 60);

}  // namespace rudevudid::testing
