/*
 * Starts a companion program with posix_spawn and links it to this process by a Unix stream socket
 * pair, whose child end appears in the companion as descriptor 3 and is named on its command line
 * with --fd. While the spawn is set up, Descriptor guards hold both ends so that a throw closes
 * them; on success only this process's end is kept, in socket_. The destructor closes that end,
 * which gives the companion end of file, then waits up to kEndWait for it to exit before killing
 * it.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "reporter/outputs/dialogs/companion_process.h"

extern char** environ;

namespace rudevudid::delivery {
namespace {

// The companion's end of the socket pair, as its command line names it.
constexpr int kChildSocket = 3;

[[noreturn]] void Fail(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Closes a descriptor when leaving the scope, unless released.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

CompanionProcess::CompanionProcess(const std::string& program) {
    int pair[2];
    // SOCK_CLOEXEC keeps both ends out of any program this process starts; the companion gets its
    // end only through the dup2 below, whose target does not keep the flag.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        Fail(errno, "socketpair");
    }
    Descriptor own{pair[0]};
    Descriptor child{pair[1]};
    // dup2 onto the same number would keep close-on-exec: move the child's end out of the way.
    if (child.fd == kChildSocket) {
        const int moved = fcntl(child.fd, F_DUPFD_CLOEXEC, kChildSocket + 1);
        if (moved < 0) {
            Fail(errno, "fcntl");
        }
        close(child.fd);
        child.fd = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The companion's standard error joins the standard output it inherits, and its standard input
    // reads nothing.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, child.fd, kChildSocket);
    // Every descriptor from 4 upward is closed in the child, so it inherits only 0 to 2 and the
    // socket.
    posix_spawn_file_actions_addclosefrom_np(&actions, kChildSocket + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and with every signal at its default action,
    // whatever this process blocks or ignores.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string fdText = std::to_string(kChildSocket);
    std::vector<char*> arguments = {const_cast<char*>(program.c_str()), const_cast<char*>("--fd"),
                                    const_cast<char*>(fdText.c_str()), nullptr};
    const int error =
        posix_spawn(&pid_, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        Fail(error, "posix_spawn");
    }
    // Only after a successful spawn is this end handed over; clearing own.fd stops its guard from
    // closing it, while the child guard still closes this process's copy of the companion's end.
    socket_ = own.fd;
    own.fd = -1;
}

CompanionProcess::~CompanionProcess() {
    if (socket_ >= 0) {
        close(socket_);
    }
    if (pid_ <= 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    for (;;) {
        const pid_t ended = waitpid(pid_, nullptr, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) {
            return;  // ended, or reaped by a SIGCHLD disposition of the program
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            return;
        }
        // Polling every 10 ms with WNOHANG lets the wait stop at kEndWait instead of blocking on a
        // companion that does not exit.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace rudevudid::delivery
