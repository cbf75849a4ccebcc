#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rudevudid::testing {

struct ProcessResult {
    int status = -1;          // exit status, or 128 + signal number
    std::string output;       // standard output
    std::string errors;       // standard error
    long maxResidentKiB = 0;  // the program's peak resident size
};

// The user a program runs as (a LocalUser's), instead of the test's own.
struct UserIdentity {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

// A program started by a test and not yet waited for: run with `arguments` in `folder`, with
// the test's environment changed by `environment` (an empty value removes the variable) and
// standard input closed. Killed if it goes away without having been waited for, so that a
// failing test leaves nothing running. With `user`, it runs as that user, with HOME, USER and
// LOGNAME of the user's and no XDG_RUNTIME_DIR unless `environment` sets them; a program that
// lies where other users cannot enter is run from a link to it that they can reach.
class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& folder, const std::map<std::string, std::string>& environment,
                 const std::optional<UserIdentity>& user = std::nullopt);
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

// `file` itself when every user may read it and enter its folders, else a link to it (or a
// copy) in a folder that every user can enter, made once per test program and removed with it:
// the build tree may lie where other users cannot enter (a clone under /root), and the users
// made for a test must still run its programs and load its libraries.
std::string ReachableByAllUsers(const std::string& file);

// Runs `program` as ChildProcess does and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder,
                         const std::map<std::string, std::string>& environment = {},
                         int limitSeconds = 60,
                         const std::optional<UserIdentity>& user = std::nullopt);

}  // namespace rudevudid::testing
