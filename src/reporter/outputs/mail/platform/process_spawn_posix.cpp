/*
 * Runs a helper program to its end with posix_spawnp, with standard input redirected and standard
 * output joined to standard error, and turns the way it ended into a ProcessOutcome.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "reporter/outputs/mail/platform/process_spawn.h"

extern char** environ;

namespace rudevudid::delivery::platform {

ProcessOutcome RunAndWait(const std::vector<std::string>& arguments) {
    ProcessOutcome outcome;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawnp takes non-const pointers but does not change the strings, and the vector
        // must end with a null pointer.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The dup2 of 2 onto 1 makes the child's standard output the same file as its standard error.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t child = -1;
    const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        outcome.startError = error;
        return outcome;
    }
    int status = 0;
    // A wait cut short by a signal is repeated; any other failure is reported as startError.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.startError = errno;
            return outcome;
        }
    }
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace rudevudid::delivery::platform
