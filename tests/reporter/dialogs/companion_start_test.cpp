// Finding and starting the companion, with stand-in programs written by the test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "reporter/outputs/dialogs/companion_locator.h"
#include "reporter/outputs/dialogs/companion_presenter.h"
#include "reporter/outputs/dialogs/companion_process.h"
#include "reporter/outputs/dialogs/json_lines.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::TempFolder;

std::string Program(const TempFolder& folder, const std::string& name, const std::string& script,
                    mode_t mode = 0755) {
    const std::string path = folder.Write(name, "#!/bin/sh\n" + script);
    chmod(path.c_str(), mode);
    return path;
}

TEST(CompanionLocator, NamedThenBesideTheProgramThenPath) {
    TempFolder folder;
    const std::string named = Program(folder, "named/ui", "");
    const std::string beside = Program(folder, "program/rudevudid-ui", "");
    const std::string onPath = Program(folder, "bin/rudevudid-ui", "");
    Program(folder, "plain/rudevudid-ui", "", 0644);
    const std::string base = folder.Path();
    const std::string path = base + "plain:" + base + "bin";
    static constexpr struct {
        const char* name;
        bool named, beside;
        const char* found;  // "named", "beside", "path" or ""
    } kCases[] = {
        {"the variable wins", true, true, "named"},
        {"beside the program", false, true, "beside"},
        {"first executable on PATH", false, false, "path"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string expected = std::string(c.found) == "named"    ? named
                                     : std::string(c.found) == "beside" ? beside
                                                                        : onPath;
        EXPECT_EQ(FindCompanionIn(c.named ? named : "", c.beside ? base + "program" : base, path),
                  expected);
    }
    // A named file that is missing is not looked for elsewhere; an empty PATH entry (the
    // current folder) is never searched.
    EXPECT_EQ(FindCompanionIn(base + "missing", base + "program", path), "");
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    Program(folder, "rudevudid-ui", "");
    EXPECT_EQ(FindCompanionIn("", base + "none", ":" + base + "plain"), "");
    ASSERT_EQ(chdir("/"), 0);
}

// The companion gets its socket as "--fd 3", no other descriptor of the program, nothing of
// standard output: what it prints there goes to standard error.
TEST(CompanionProcess, StartsWithTheSocketOnly) {
    TempFolder folder;
    const std::string report = folder.Path() + "seen";
    const std::string program = Program(
        folder, "ui",
        "echo \"$1 $2\" > " + report + "\nls /proc/$$/fd | sort -n | tr '\\n' ' ' >> " + report +
            "\necho '{\"type\":\"result\",\"id\":1,\"shown\":true,\"painted\":true}' >&3\n"
            "cat <&3 > /dev/null\n");
    // A descriptor of the program without close-on-exec, numbered above what the shell uses.
    const int stray = fcntl(STDERR_FILENO, F_DUPFD, 200);
    ASSERT_GE(stray, 200);
    {
        auto process = std::make_unique<CompanionProcess>(program);
        const int socket = process->Socket();
        CompanionPresenter presenter(socket, std::move(process));
        capture::DialogShowing showing;
        showing.dialog = "messagebox";
        EXPECT_TRUE(presenter.Show(showing, capture::DialogContent(), {}).painted);
    }
    close(stray);
    // Descriptors 0 to 3, then only those the shell opens itself (its script).
    const std::string seen = rudevudid::testing::ReadAll(report);
    EXPECT_EQ(seen.substr(0, 15), "--fd 3\n0 1 2 3 ") << seen;
    EXPECT_EQ(seen.find(" " + std::to_string(stray) + " "), std::string::npos) << seen;
}

TEST(CompanionProcess, ACompanionThatDoesNotEndIsKilled) {
    TempFolder folder;
    const std::string program = Program(folder, "ui", "trap '' TERM\nexec sleep 600\n");
    const auto start = std::chrono::steady_clock::now();
    {
        CompanionProcess process(program);
        EXPECT_GT(process.Pid(), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              CompanionProcess::kEndWait + std::chrono::seconds(20));
}

TEST(CompanionProcess, NoProgramNoCompanion) {
    EXPECT_THROW(CompanionProcess("/nonexistent/rudevudid-ui"), std::system_error);
}

}  // namespace
}  // namespace rudevudid::delivery
