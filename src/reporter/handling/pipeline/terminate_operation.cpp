#include "reporter/handling/pipeline/terminate_operation.h"

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <signal.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/handling/web_page/web_program.h"

extern char** environ;

namespace rudevudid::capture {
namespace {

constexpr long kQuickFailureSeconds = 60;
constexpr int kMostQuickRestarts = 3;

std::vector<std::string> OwnCommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string current;
    for (char c : bytes) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return arguments;
}

// How the program was scheduled when it started. The reporter raises its own threads (the one
// that handles a failure restarts the program), and a new process inherits the scheduling of
// the thread that starts it.
struct Scheduling {
    int policy = SCHED_OTHER;
    sched_param parameter{};
    int nice = 0;
};

Scheduling CurrentScheduling() {
    Scheduling scheduling;
    const int policy = sched_getscheduler(0);
    if (policy >= 0) {
        scheduling.policy = policy;
    }
    sched_getparam(0, &scheduling.parameter);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    scheduling.nice = errno == 0 ? nice : 0;
    return scheduling;
}

const Scheduling& SchedulingAtStart() {
    static const Scheduling scheduling = CurrentScheduling();
    return scheduling;
}

// Read on the main thread before the program's own code runs.
[[gnu::constructor(101)]] void RememberSchedulingAtStart() {
    SchedulingAtStart();
}

// Gives the calling thread the program's scheduling at start back (lowering a raised priority
// needs no privilege), so that the process it starts inherits that.
void RestoreSchedulingAtStart() {
    const Scheduling& start = SchedulingAtStart();
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    sched_setscheduler(0, start.policy, &start.parameter);
    setpriority(PRIO_PROCESS, thread, start.nice);
}

int RestartsSoFar() {
    const char* value = std::getenv(kRestartCountVariable);
    return value == nullptr ? 0 : std::atoi(value);
}

}  // namespace

bool RestartAllowed(int restartsSoFar, long upSeconds) {
    return upSeconds >= kQuickFailureSeconds || restartsSoFar < kMostQuickRestarts;
}

bool RestartProgram(const std::string& startDirectory, int restartCount) {
    std::vector<std::string> arguments = OwnCommandLine();
    if (arguments.empty()) {
        return false;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The count goes into the new process's environment only: setenv here would change the
    // environment under the program's other threads, which still run and may read it.
    const std::string prefix = std::string(kRestartCountVariable) + "=";
    std::string count = prefix + std::to_string(restartCount);
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).rfind(prefix, 0) != 0) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(count.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!startDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, startDirectory.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The new process starts with every signal unblocked and at its default action, whatever
    // the failing thread had set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    RestoreSchedulingAtStart();
    pid_t child = 0;
    const int result = posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv.data(),
                                   environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

void CarryOutTerminateOperation(TerminateKind kind, const std::string& startDirectory,
                                long upSeconds, void (*beforeExit)()) {
    std::fflush(nullptr);
    // A CGI program restarted would run its request again (a sale charged twice); the web server
    // starts a new one for the next request.
    if (kind == kTerminateRestart && !IsWebProgram()) {
        const int restarts = RestartsSoFar();
        if (RestartAllowed(restarts, upSeconds)) {
            RestartProgram(startDirectory, upSeconds >= kQuickFailureSeconds ? 1 : restarts + 1);
        }
    }
    if (beforeExit != nullptr) {
        beforeExit();
    }
    std::fflush(nullptr);
    // Other threads may hold locks that the program's exit handlers need: end at once.
    _exit(1);
}

}  // namespace rudevudid::capture
