/*
 * Starts test programs as child processes and collects what they print. The constructor builds the
 * environment and argument vector, makes two close-on-exec pipes and forks; the child wires the
 * pipes to its standard output and error, may become another user, and execs. Wait drains both
 * pipes under a deadline and reaps the child, and the destructor kills and reaps a child that was
 * never waited for.
 */
#include "reporter/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "reporter/support/temp_folder.h"

extern char** environ;

namespace rudevudid::testing {
namespace {

// Keeps each inherited NAME=value whose name is not in `changes`, then adds the changed ones with
// a non-empty value, so an empty value removes the variable. With PATH=/bin and HOME=/root
// inherited and changes {HOME: /home/u, XDG_RUNTIME_DIR: ""}, the result is PATH=/bin and
// HOME=/home/u.
std::vector<std::string> ChangedEnvironment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> result;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (!changes.contains(entry.substr(0, entry.find('=')))) {
            result.push_back(entry);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            result.push_back(name + "=" + value);
        }
    }
    return result;
}

// What a program started as `user` sees of its own account, unless the test says otherwise.
std::map<std::string, std::string> WithUserDefaults(std::map<std::string, std::string> changes,
                                                    const UserIdentity& user) {
    // try_emplace leaves any value the test already gave; the empty XDG_RUNTIME_DIR makes
    // ChangedEnvironment drop the inherited one.
    changes.try_emplace("HOME", user.home);
    changes.try_emplace("USER", user.name);
    changes.try_emplace("LOGNAME", user.name);
    changes.try_emplace("XDG_RUNTIME_DIR", "");
    return changes;
}

// Whether every other user may enter each folder of `path` and read and run the file itself.
bool EveryoneMayRead(const std::filesystem::path& path) {
    // For /a/b/prog the file needs read and execute for others, then /a/b and /a need execute for
    // others; the loop stops before the root folder, which it does not check. A failing stat
    // counts as unreachable.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 ||
        (status.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) {
        return false;
    }
    for (auto folder = path.parent_path(); folder != folder.root_path();
         folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ReachableByAllUsers(const std::string& file) {
    const std::filesystem::path path = std::filesystem::absolute(file);
    if (EveryoneMayRead(path)) {
        return file;
    }
    // The shared folder is made on first need under the lock and kept as a function static until
    // the program exits, so every call links into the same folder.
    static std::mutex guard;
    static TempFolder* folder = nullptr;
    const std::lock_guard lock(guard);
    if (folder == nullptr) {
        static TempFolder made;
        // Mode 0755: the other users can enter the folder and run what is placed there.
        std::filesystem::permissions(made.Path(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_read |
                                                      std::filesystem::perms::others_exec);
        folder = &made;
    }
    const std::filesystem::path reachable = folder->Path() + path.filename().string();
    if (!std::filesystem::exists(reachable)) {
        std::error_code linkFailed;
        // A hard link copies nothing but fails across file systems, so a copy is the fallback; a
        // name already present is reused as it is.
        std::filesystem::create_hard_link(path, reachable, linkFailed);
        if (linkFailed) {
            std::filesystem::copy_file(path, reachable);
        }
    }
    return reachable;
}

namespace {

// The pointers point into `texts`, which must outlive their use and stay unchanged; the trailing
// null ends the list as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder,
                           const std::map<std::string, std::string>& environment,
                           const std::optional<UserIdentity>& user) {
    int outputs[2];
    int errors[2];
    // Close-on-exec keeps these pipe ends out of the executed program; only the copies that dup2
    // makes on 1 and 2 survive the exec.
    if (::pipe2(outputs, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The child only calls exec: everything it needs is built before the fork.
    std::vector<std::string> variables =
        ChangedEnvironment(user ? WithUserDefaults(environment, *user) : environment);
    std::vector<char*> envp = Pointers(variables);
    const std::string started = user ? ReachableByAllUsers(program) : program;
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), started);
    std::vector<char*> argv = Pointers(words);

    pid_ = ::fork();
    if (pid_ == 0) {
        // Standard input reads from /dev/null, so a program waiting on input sees end of file at
        // once.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(outputs[1], 1);
        ::dup2(errors[1], 2);
        // Groups are dropped and the gid set before setuid, because once the uid is unprivileged
        // the process may no longer change them; such a failure exits 126, a failed chdir or exec
        // 127.
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 ||
                     ::setuid(user->uid) != 0)) {
            ::_exit(126);
        }
        if (::chdir(folder.c_str()) == 0) {
            ::execve(started.c_str(), argv.data(), envp.data());
        }
        ::_exit(127);
    }
    ::close(outputs[1]);
    ::close(errors[1]);
    output_ = outputs[0];
    errors_ = errors[0];
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), output_(other.output_), errors_(other.errors_) {
    other.pid_ = -1;
    other.output_ = other.errors_ = -1;
}

ChildProcess::~ChildProcess() {
    // A positive pid means Wait never ran: the child is killed and reaped so no running program or
    // zombie is left.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (const int descriptor : {output_, errors_}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

ProcessResult ChildProcess::Wait(int limitSeconds) {
    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    pollfd open[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
    std::string* targets[2] = {&result.output, &result.errors};
    int left = 2;
    bool killed = false;
    while (left > 0) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // At the deadline the child is killed once; afterwards poll waits in one-second steps
        // until both pipes report end of file.
        if (remaining.count() <= 0 && !killed) {
            ::kill(pid_, SIGKILL);
            killed = true;
        }
        if (::poll(open, 2, killed ? 1000 : static_cast<int>(remaining.count())) < 0 &&
            errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (open[i].fd < 0 || open[i].revents == 0) {
                continue;
            }
            char block[4096];
            // One read per ready pipe per round; a read of 0 (end of file) or an error closes that
            // pipe, and poll then ignores its entry because its fd is -1.
            const ssize_t count = ::read(open[i].fd, block, sizeof block);
            if (count > 0) {
                targets[i]->append(block, static_cast<std::size_t>(count));
            } else {
                ::close(open[i].fd);
                open[i].fd = -1;
                --left;
            }
        }
    }
    // Wait closes the descriptors itself, so the members are cleared before the destructor could
    // close them again.
    output_ = errors_ = -1;
    for (const pollfd& entry : open) {
        if (entry.fd >= 0) {
            ::close(entry.fd);
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    result.maxResidentKiB = usage.ru_maxrss;
    // Exit code 3 gives 3; death by SIGKILL (9) gives 137. On Linux ru_maxrss is counted in
    // kibibytes.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder,
                         const std::map<std::string, std::string>& environment, int limitSeconds,
                         const std::optional<UserIdentity>& user) {
    // Wait clears the pid and descriptors, so the temporary's destructor has nothing left to kill
    // or close.
    return ChildProcess(program, arguments, folder, environment, user).Wait(limitSeconds);
}

}  // namespace rudevudid::testing
