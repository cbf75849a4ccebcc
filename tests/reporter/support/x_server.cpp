/*
 * Starts Xvfb as a child process, with its standard streams on /dev/null and descriptor 3 as the
 * write end of a pipe, then reads the display number Xvfb prints there. The constructor returns
 * only after a full line arrives, so a test may connect at once. Stop sends SIGTERM, waits about
 * five seconds, then kills and reaps the process. The destructor calls Stop, and Stop does nothing
 * once pid_ is -1.
 */
#include "reporter/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace rudevudid::testing {

XServer::XServer() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the write end as descriptor 3, the number passed to -displayfd. This dup2
    // copy has no close-on-exec flag, so it survives exec while the O_CLOEXEC originals close.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<const char*> arguments = {"Xvfb",     "-displayfd", "3", "-nolisten",
                                          "tcp",      "-screen",    "0", "1024x768x24",
                                          "-noreset", nullptr};
    const int error = posix_spawnp(&pid_, "Xvfb", &actions, nullptr,
                                   const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read returns 0 once Xvfb exits, which ends the loop
    // instead of waiting out the minute.
    close(ready[1]);
    if (error != 0) {
        close(ready[0]);
        throw std::runtime_error("Xvfb cannot be started");
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{ready[0], POLLIN, 0};
        // Waiting one second at a time lets the deadline be checked even when nothing arrives.
        if (poll(&wait, 1, 1000) <= 0) {
            continue;
        }
        char chunk[16];
        const ssize_t n = read(ready[0], chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        number.append(chunk, static_cast<std::size_t>(n));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        // On a time-out or an early end, the started child is stopped and reaped before the throw.
        Stop();
        throw std::runtime_error("Xvfb did not come up");
    }
    // For example, "12\n" gives ":12".
    display_ = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer() {
    Stop();
}

void XServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    // Up to 500 checks, 10 ms apart, give the server about five seconds to exit after SIGTERM.
    for (int i = 0; i < 500 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Setting -1 makes later calls, the destructor's included, return at once.
    pid_ = -1;
}

}  // namespace rudevudid::testing
