#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace rudevudid::delivery {

// The companion program, running: started over a socket pair, its end of the pair passed as
// "--fd 3". The process that starts it may be failing and has other threads: it is started with
// posix_spawn (no copy of the program's state runs any code of it), with every other file
// descriptor closed, every signal at its default action and unblocked, its standard input
// /dev/null and its standard output on the program's standard error (standard output belongs
// to the program).
class CompanionProcess {
  public:
    // Starts `program`. Throws std::system_error when it cannot be started.
    explicit CompanionProcess(const std::string& program);
    // Closes the socket (the companion then ends) and waits for it: at most `kEndWait`, then it
    // is killed.
    ~CompanionProcess();
    CompanionProcess(const CompanionProcess&) = delete;
    CompanionProcess& operator=(const CompanionProcess&) = delete;

    int Socket() const { return socket_; }
    pid_t Pid() const { return pid_; }

    static constexpr std::chrono::seconds kEndWait{5};

  private:
    int socket_ = -1;
    pid_t pid_ = -1;
};

}  // namespace rudevudid::delivery
