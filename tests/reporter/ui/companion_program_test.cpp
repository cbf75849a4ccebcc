// The built rudevudid-ui program, started as the reporter starts it: one end of a socket pair
// as --fd N. Its windows go to Qt's offscreen platform, or to an Xvfb server that the test
// starts on a free display, and stops at its end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The process environment that Environment copies for each child.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The test's environment with some variables changed (an empty value removes one).
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    // Keeps every entry whose name (the text before the first '=') is not among the changes, then
    // appends each change with a non-empty value; {DISPLAY: ""} drops DISPLAY, and {DISPLAY: ":5"}
    // replaces it with DISPLAY=:5.
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.count(text.substr(0, text.find('=')))) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            result.push_back(name + "=" + value);
        }
    }
    return result;
}

// Starts the program; with output >= 0 its standard output and error go there.
pid_t Spawn(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& changes, int output = -1) {
    // argv and envp hold pointers into strings that live until posix_spawn returns, which is all
    // the call needs.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = Environment(changes);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error are both copies of `output` in the child; these dup2 copies
    // survive exec even when the original is close-on-exec.
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_adddup2(&actions, output, 2);
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, so arguments[0] must be a path to the program.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Waits for the process to end; -1 when it is still running after the limit (then killed).
int WaitFor(pid_t pid, int seconds) {
    // Checks every 20 ms and returns the exit code, or 128 plus the signal number when a signal
    // ended the process, so SIGKILL gives 137.
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After the limit the process is killed and reaped, so no zombie is left behind.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The companion, killed at the end of the test if it is still running.
class Companion {
  public:
    // The child gets pair[1] as its --fd number; clearing FD_CLOEXEC on it lets it survive exec
    // while fd_ stays close-on-exec. Once the parent closes its copy, the child holds the only
    // other end, so closing fd_ reaches the companion as end of input.
    explicit Companion(const std::map<std::string, std::string>& environment, int output = -1) {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        fd_ = pair[0];
        fcntl(pair[1], F_SETFD, 0);
        pid_ = Spawn({RUDEVUDID_UI_PROGRAM, "--fd", std::to_string(pair[1])}, environment, output);
        close(pair[1]);
    }
    // Closing fd_ first tells the companion the reporter is gone; WaitFor then kills it if it is
    // still running after 30 seconds.
    ~Companion() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (pid_ > 0) {
            WaitFor(pid_, 30);
        }
    }

    void Send(const std::string& line) {
        const std::string text = line + "\n";
        // A failed ASSERT here returns only from Send, and the test continues.
        ASSERT_EQ(write(fd_, text.data(), text.size()), ssize_t(text.size()));
    }

    // The next line the companion writes; empty after the time-out.
    std::string Next(int seconds = 30) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        // Partial reads collect in pending_ and stay across calls, so two lines that arrive
        // together are returned one per call.
        while (pending_.find('\n') == std::string::npos && Clock::now() < end) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 200) > 0) {
                char buffer[4096];
                const ssize_t got = read(fd_, buffer, sizeof buffer);
                if (got <= 0) {
                    // A read of 0 means the companion closed its end; any text left without a
                    // newline is not returned.
                    break;
                }
                pending_.append(buffer, size_t(got));
            }
        }
        const size_t newline = pending_.find('\n');
        if (newline == std::string::npos) {
            return {};
        }
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
    }

    // Closes the reporter's end and returns the companion's exit status.
    int CloseAndWait(int seconds = 30) {
        close(fd_);
        fd_ = -1;
        const int status = WaitFor(pid_, seconds);
        // Clearing pid_ keeps the destructor from waiting a second time.
        pid_ = -1;
        return status;
    }

  private:
    int fd_ = -1;
    pid_t pid_ = -1;
    std::string pending_;
};

// Qt's offscreen platform, with DISPLAY and WAYLAND_DISPLAY removed because Environment drops
// changes whose value is empty.
const std::map<std::string, std::string> kOffscreen{
    {"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

// With autoCloseSeconds 1 the dialog ends by itself and the reply carries id 11, shown true and
// the unchanged sendReport; closing the socket then ends the program with status 0.
TEST(CompanionProgram, ShowsAndEndsWhenTheSocketCloses) {
    Companion companion(kOffscreen);
    companion.Send(R"({"type":"show","id":11,"dialog":"classic","autoCloseSeconds":1,)"
                   R"("mailMethod":1,"choices":{"sendReport":true}})");
    const std::string result = companion.Next();
    EXPECT_NE(result.find(R"("id":11)"), std::string::npos) << result;
    EXPECT_NE(result.find(R"("shown":true)"), std::string::npos) << result;
    EXPECT_NE(result.find(R"("sendReport":true)"), std::string::npos) << result;
    EXPECT_EQ(companion.CloseAndWait(), 0);
}

// The program must exit with 0 even though the detailed dialog is still open; the pause gives it
// time to take the show command before its input ends.
TEST(CompanionProgram, EndsWithAnOpenDialogWhenTheReporterGoes) {
    Companion companion(kOffscreen);
    companion.Send(R"({"type":"show","id":1,"dialog":"detailed"})");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(companion.CloseAndWait(), 0);
}

TEST(CompanionProgram, WithoutADisplayNothingIsShown) {
    // The empty platform value removes QT_QPA_PLATFORM, and xcb runs with no DISPLAY; in both
    // cases the dialog is refused, the clipboard command fails, and the program still exits with
    // 0.
    for (const char* platform : {"", "xcb"}) {
        SCOPED_TRACE(platform);
        Companion companion(
            {{"QT_QPA_PLATFORM", platform}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        companion.Send(R"({"type":"show","id":3,"dialog":"messagebox","text":"x"})");
        const std::string result = companion.Next();
        EXPECT_NE(result.find(R"("shown":false)"), std::string::npos) << result;
        companion.Send(R"({"type":"clipboard","id":4,"text":"x"})");
        const std::string clipboard = companion.Next();
        EXPECT_NE(clipboard.find(R"("ok":false)"), std::string::npos) << clipboard;
        EXPECT_EQ(companion.CloseAndWait(), 0);
    }
}

TEST(CompanionProgram, RefusesABadCommandLine) {
    // No --fd, --fd without a value, a value that is not a number, and an extra argument must each
    // end with status 2.
    static const std::vector<std::string> kBad[] = {{RUDEVUDID_UI_PROGRAM},
                                                    {RUDEVUDID_UI_PROGRAM, "--fd"},
                                                    {RUDEVUDID_UI_PROGRAM, "--fd", "x3"},
                                                    {RUDEVUDID_UI_PROGRAM, "--fd", "3", "--other"}};
    for (const auto& arguments : kBad) {
        // The argument counts 1 to 4 tell the cases apart in a failure message.
        SCOPED_TRACE(arguments.size());
        const pid_t pid = Spawn(arguments, kOffscreen);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitFor(pid, 30), 2);
    }
}

// An Xvfb server on a display it picks itself, stopped at the end.
class Xvfb {
  public:
    // pipe() without close-on-exec lets Xvfb inherit the write end whose number goes to
    // -displayfd. The parent's close makes read return 0 if Xvfb exits early. display_ stays empty
    // when no full line comes within 30 s.
    Xvfb() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return;
        }
        // Empty changes pass the test's own environment unchanged.
        pid_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-nolisten", "tcp",
                      "-screen", "0", "1024x768x24"},
                     {});
        close(pipeFds[1]);
        std::string number;
        pollfd ready{pipeFds[0], POLLIN, 0};
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
            if (poll(&ready, 1, 200) > 0) {
                char c;
                if (read(pipeFds[0], &c, 1) != 1) {
                    break;
                }
                number += c;
            }
        }
        close(pipeFds[0]);
        if (number.find('\n') != std::string::npos) {
            display_ = ":" + number.substr(0, number.find('\n'));
        }
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            WaitFor(pid_, 30);
        }
    }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs xclip on the display: reads the clipboard, or with input takes it over.
std::string Xclip(const std::string& display, const std::string& input, bool take) {
    // `in` feeds xclip's standard input and `out` collects its standard output; the child closes
    // the ends it does not use, and only DISPLAY is changed in its environment.
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> environment = Environment({{"DISPLAY", display}});
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const char* argv[] = {"/usr/bin/xclip", "-selection", "clipboard", take ? "-i" : "-o",
                          "-loops",         "1",          nullptr};
    // Reading drops "-loops 1", leaving "-selection clipboard -o".
    if (!take) {
        argv[4] = nullptr;
    }
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    // Writing `input` and then closing in[1] gives xclip end of input; when reading, the input is
    // empty.
    EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
    close(in[1]);
    std::string output;
    if (!take) {
        char buffer[4096];
        ssize_t got;
        // Reads until end of file, which comes when xclip exits and its copies of the write end
        // close.
        while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, size_t(got));
        }
        WaitFor(pid, 30);
    } else {
        // xclip -loops 1 serves one request and ends; nobody asks, so it is stopped here.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGTERM);
        WaitFor(pid, 30);
    }
    close(out[0]);
    return output;
}

// The companion copies text to the clipboard on a fresh Xvfb display and exits with 0, yet the
// same text must still paste afterwards; its output pipe must also reach end of file.
TEST(CompanionProgram, TheClipboardOutlivesTheCompanionOnX11) {
    if (access("/usr/bin/xclip", X_OK) != 0) {
        GTEST_SKIP() << "xclip is not installed (scripts/packages/reporter-ui.txt)";
    }
    Xvfb server;
    ASSERT_FALSE(server.Display().empty());
    // The bytes the paste must give back, with the "\r\n" line break kept as it is.
    const std::string report = "Report line 1\r\nLine 2 \xc3\xa7";
    // The output the companion shares with the failing program: the keeper must not hold it.
    int output[2];
    // With O_CLOEXEC only the companion's copies on descriptors 1 and 2 carry the write end, so
    // once output[1] is closed below, end of file means every process holding it has ended or
    // closed it.
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    {
        Companion companion({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.Display()}}, output[1]);
        close(output[1]);
        companion.Send(R"({"type":"clipboard","id":1,"text":"Report line 1\r\nLine 2 \u00e7"})");
        const std::string done = companion.Next();
        EXPECT_NE(done.find(R"("ok":true)"), std::string::npos) << done;
        EXPECT_EQ(companion.CloseAndWait(), 0);
    }
    bool ended = false;
    // Polls for up to 30 s until a read returns 0; any data read before that is discarded.
    for (const auto end = Clock::now() + std::chrono::seconds(30); !ended && Clock::now() < end;) {
        pollfd ready{output[0], POLLIN, 0};
        char buffer[4096];
        ended = poll(&ready, 1, 200) > 0 && read(output[0], buffer, sizeof buffer) == 0;
    }
    close(output[0]);
    EXPECT_TRUE(ended) << "the companion's output stays open after it ended";
    std::string pasted;
    const auto end = Clock::now() + std::chrono::seconds(30);
    // Asks xclip for the clipboard every 100 ms until it matches the report or 30 s pass.
    while (pasted != report && Clock::now() < end) {
        pasted = Xclip(server.Display(), "", false);
        if (pasted != report) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_EQ(pasted, report);
    // Another owner takes the clipboard: the keeper lets go of it and ends.
    Xclip(server.Display(), "other", true);
}

}  // namespace
