// Another local user of the machine puts objects under the names of a program's shared options
// blocks, before the program starts and while it runs: the program still reports with its own
// options, to its own mail server, and writes nothing of its options into what it did not make.
// A program killed outright leaves its blocks behind; the next start of a program of the same
// user removes them, and never another user's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/option_lines.h"
#include "reporter/config/storage/shared_options_block.h"
#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/support/child_process.h"
#include "reporter/support/local_user.h"
#include "reporter/support/temp_folder.h"

namespace {

using rudevudid::capture::SharedOptionsBlockName;
using rudevudid::delivery::testing::SmtpTestServer;
using rudevudid::testing::ChildProcess;
using rudevudid::testing::LocalUser;
using rudevudid::testing::ProcessResult;
using rudevudid::testing::ReadAll;

// The library's options that mail its reports to the server at `port` and end the program.
std::vector<std::string> MailOptions(std::uint16_t port) {
    return {"MailMethod=2",
            "SmtpHost=127.0.0.1",
            "SmtpPort=" + std::to_string(port),
            "SenderAddress=counter@pharmacy.test",
            "MailRecipients=dev@mail.test",
            "MailSubject=Library failure",
            "DialogKind=0",
            "SendFlags=1",
            "TerminateOperation=1"};
}

// A block as the reporter publishes options: int32 size, byte 1, the saved options.
std::string BlockContent(const std::vector<std::string>& optionLines) {
    rudevudid::capture::TRurudoModuleOptions options("", false);
    // The library's own options, not the program's, handle its exceptions.
    rudevudid::capture::ApplyOptionLine(options, "BehaviourFlags=80");
    for (const std::string& line : optionLines) {
        rudevudid::capture::ApplyOptionLine(options, line);
    }
    const std::string data = std::string(1, '\1') + options.SaveToBytes();
    const auto size = static_cast<std::uint32_t>(data.size() + 4);
    std::string content(4, '\0');
    for (int i = 0; i < 4; ++i) {
        content[i] = static_cast<char>(size >> (8 * i));
    }
    return content + data;
}

constexpr const char* kSetarch = "/usr/bin/setarch";

std::string BlockFile(pid_t pid, std::uintptr_t handle) {
    return "/dev/shm" + SharedOptionsBlockName(static_cast<std::uint32_t>(pid), handle);
}

// What a waiting program wrote about itself (see loading_program.cpp).
struct ProgramFacts {
    pid_t pid = 0;
    std::uintptr_t program = 0;
    std::uintptr_t library = 0;

    bool operator==(const ProgramFacts&) const = default;
};

std::optional<ProgramFacts> ReadFacts(const std::string& file) {
    std::istringstream text(ReadAll(file));
    ProgramFacts facts;
    text >> facts.pid >> std::hex >> facts.program >> facts.library;
    return text ? std::optional(facts) : std::nullopt;
}

// Waits (60 s at most, a safety limit) until the program has written its facts and waits.
ProgramFacts WaitForFacts(const std::string& file) {
    for (int wait = 0; wait < 6000; ++wait) {
        if (const auto facts = ReadFacts(file)) {
            return *facts;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the program never came to wait: " << file;
    return {};
}

// Waits (60 s at most) until process `pid` has stopped itself.
bool WaitUntilStopped(pid_t pid) {
    for (int wait = 0; wait < 6000; ++wait) {
        std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
        const auto end = stat.rfind(')');
        if (end != std::string::npos && stat.size() > end + 2 && stat[end + 2] == 'T') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The test's two mail servers: the victim's and the other user's.
struct MailServers {
    SmtpTestServer victim;
    SmtpTestServer other;

    // The other user's block that would send the reports to his own server.
    std::string HostileBlock() const { return BlockContent(MailOptions(other.Port())); }
};

class SecondUserBlocksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "making local users needs root";
        }
        victim_.emplace();
        other_.emplace();
    }

    void TearDown() override {
        for (const std::string& planted : planted_) {
            std::filesystem::remove(planted);
        }
    }

    static std::string Home(const LocalUser& user) { return user.Identity().home + "/"; }
    static std::string FactsFile(const LocalUser& user) { return Home(user) + "facts"; }

    static void GiveTo(const std::string& file, const LocalUser& user) {
        ASSERT_EQ(chown(file.c_str(), user.Identity().uid, user.Identity().gid), 0) << file;
    }

    // The victim's copy of the library, which mails its reports to the victim's own server.
    std::string VictimLibrary(const MailServers& servers) const {
        const std::string library = Home(*victim_) + "libcarrying_library.so";
        std::filesystem::copy_file(LIBRARY_FILE, library,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> arguments{"set", library};
        for (const std::string& line : MailOptions(servers.victim.Port())) {
            arguments.push_back(line);
        }
        const ProcessResult set = rudevudid::testing::RunProcess(RDOPTS_PROGRAM, arguments, "/");
        EXPECT_EQ(set.status, 0) << set.errors;
        GiveTo(library, *victim_);
        return library;
    }

    // A program as `user`, in the user's home, which also holds its logs and libraries. With
    // `wait`, loading_program waits for SIGUSR1 before it calls the library.
    static ChildProcess Start(const LocalUser& user, const std::string& program,
                              const std::vector<std::string>& arguments, bool wait = true) {
        std::filesystem::remove(FactsFile(user));
        std::map<std::string, std::string> environment{
            {"MODULES_FOLDER", Home(user)},
            {"XDG_DATA_HOME", Home(user) + "data"},
            {"LD_LIBRARY_PATH", Home(user)},
            {"MODULES_WAIT_FILE", wait ? FactsFile(user) : ""},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
        };
        return ChildProcess(program, arguments, Home(user), environment, user.Identity());
    }

    // The other user puts a file with `content` and `mode` under the name `file`.
    void Plant(const std::string& file, const std::string& content, const char* mode) {
        const std::string source = Home(*other_) + "planted";
        std::ofstream(source, std::ios::binary) << content;
        GiveTo(source, *other_);
        const ProcessResult planted = rudevudid::testing::RunProcess(
            "/bin/sh", {"-c", "cp \"$1\" \"$2\" && chmod \"$3\" \"$2\"", "sh", source, file, mode},
            "/", {}, 60, other_->Identity());
        ASSERT_EQ(planted.status, 0) << planted.errors;
        planted_.push_back(file);
    }

    void PlantFifo(const std::string& file) {
        const ProcessResult planted = rudevudid::testing::RunProcess(
            "/usr/bin/mkfifo", {"-m", "666", file}, "/", {}, 60, other_->Identity());
        ASSERT_EQ(planted.status, 0) << planted.errors;
        planted_.push_back(file);
    }

    // The report went to the victim's server with the library's own options, nothing to the
    // other user's; the planted files hold what they held.
    static void ExpectReportedToOwnServerOnly(const MailServers& servers,
                                              const ProcessResult& result,
                                              const std::vector<std::string>& planted) {
        EXPECT_EQ(result.status, 1) << result.errors;
        const auto mail = servers.victim.Mail(1, 60);
        ASSERT_TRUE(mail.has_value()) << result.errors;
        EXPECT_EQ(mail->headers.at("Subject"), "Library failure");
        EXPECT_EQ(servers.other.MailCount(), 0) << result.errors;
        for (const std::string& file : planted) {
            SCOPED_TRACE(file);
            EXPECT_TRUE(ReadAll(file) == servers.HostileBlock()) << "written into";
        }
    }

    std::optional<LocalUser> victim_;
    std::optional<LocalUser> other_;
    std::vector<std::string> planted_;
};

struct WhileCase {
    const char* name;
    const char* what;  // the library's function that fails
    bool fifo;         // the other user plants a FIFO, not a block
};

constexpr WhileCase kWhileCases[] = {
    // The program's reporter looks for the library's block when it handles the exception.
    {"the library changed nothing", "throw", false},
    // The library publishes its options (the mail settings among them) first.
    {"the library publishes its options first", "publish", false},
    // Opened to be read, it would wait for a writer for ever, the reporter's lock held.
    {"a FIFO under the library's name", "throw", true},
};

TEST_F(SecondUserBlocksTest, BlocksPlantedWhileTheProgramRunsAreNeitherReadNorWrittenInto) {
    for (const WhileCase& whileCase : kWhileCases) {
        SCOPED_TRACE(whileCase.name);
        const MailServers servers;
        const std::string library = VictimLibrary(servers);
        ChildProcess program = Start(*victim_, LOADING_PROGRAM, {library, whileCase.what});
        const ProgramFacts facts = WaitForFacts(FactsFile(*victim_));
        ASSERT_NE(facts.library, 0u);
        // The program's own block is there, and the other user cannot read it.
        const std::string programBlock = BlockFile(facts.pid, facts.program);
        ASSERT_TRUE(std::filesystem::exists(programBlock)) << programBlock;
        EXPECT_NE(rudevudid::testing::RunProcess("/bin/cat", {programBlock}, "/", {}, 60,
                                                 other_->Identity())
                      .status,
                  0);
        // The library's name shows in /dev/shm once it publishes; here it is taken first.
        const std::string block = BlockFile(facts.pid, facts.library);
        std::vector<std::string> plantedFiles;
        if (whileCase.fifo) {
            PlantFifo(block);
        } else {
            Plant(block, servers.HostileBlock(), "666");
            plantedFiles.push_back(block);
        }
        program.Signal(SIGUSR1);
        ExpectReportedToOwnServerOnly(servers, program.Wait(120), plantedFiles);
    }
}

TEST_F(SecondUserBlocksTest, BlocksPlantedBeforeTheProgramStartsAreNeitherReadNorWrittenInto) {
    if (rudevudid::testing::RunProcess(kSetarch, {"x86_64", "-R", "/bin/true"}, "/").status != 0) {
        GTEST_SKIP() << "address space randomisation cannot be turned off here";
    }
    const MailServers servers;
    VictimLibrary(servers);
    // Without randomisation, the program and the library it links load where they loaded in
    // a first run: the other user knows them, as he knows the process id of the stopped start.
    const std::vector<std::string> fixedLayout{
        "x86_64", "-R", rudevudid::testing::ReachableByAllUsers(LINKED_PROGRAM), "-", "throw"};
    ProgramFacts known;
    {
        ChildProcess first = Start(*victim_, kSetarch, fixedLayout);
        known = WaitForFacts(FactsFile(*victim_));
        first.Signal(SIGTERM);
        first.Wait(60);
    }
    std::vector<std::string> stopped{"-c", "kill -STOP $$ && exec \"$0\" \"$@\"", kSetarch};
    stopped.insert(stopped.end(), fixedLayout.begin(), fixedLayout.end());
    ChildProcess program = Start(*victim_, "/bin/sh", stopped);
    ASSERT_TRUE(WaitUntilStopped(program.Pid()));
    // The program's own block name, taken by an object the victim cannot even open, and the
    // library's, by one that all can write.
    const std::string programBlock = BlockFile(program.Pid(), known.program);
    const std::string libraryBlock = BlockFile(program.Pid(), known.library);
    Plant(programBlock, servers.HostileBlock(), "600");
    Plant(libraryBlock, servers.HostileBlock(), "666");
    program.Signal(SIGCONT);
    const ProgramFacts facts = WaitForFacts(FactsFile(*victim_));
    ASSERT_EQ(facts, (ProgramFacts{program.Pid(), known.program, known.library}))
        << "the program loaded elsewhere than in the first run";
    program.Signal(SIGUSR1);
    ExpectReportedToOwnServerOnly(servers, program.Wait(180), {programBlock, libraryBlock});
}

TEST_F(SecondUserBlocksTest, AKilledProgramsBlocksGoAtTheNextStartOfItsUsersProgram) {
    // Both users' programs are killed outright while they run: each leaves its block behind.
    std::map<const LocalUser*, std::string> left;
    for (const LocalUser* user : {&*victim_, &*other_}) {
        ChildProcess program =
            Start(*user, LOADING_PROGRAM,
                  {rudevudid::testing::ReachableByAllUsers(LIBRARY_FILE), "throw"});
        const ProgramFacts facts = WaitForFacts(FactsFile(*user));
        program.Signal(SIGKILL);
        EXPECT_EQ(program.Wait(60).status, 128 + SIGKILL);
        left[user] = BlockFile(facts.pid, facts.program);
        planted_.push_back(left[user]);
        ASSERT_TRUE(std::filesystem::exists(left[user])) << left[user];
    }
    // The next start of each user's program removes that user's block, and only that one.
    for (const LocalUser* user : {&*victim_, &*other_}) {
        SCOPED_TRACE(user->Name());
        ChildProcess program =
            Start(*user, LOADING_PROGRAM,
                  {rudevudid::testing::ReachableByAllUsers(LIBRARY_FILE), "throw"});
        WaitForFacts(FactsFile(*user));
        EXPECT_FALSE(std::filesystem::exists(left[user]));
        if (user == &*victim_) {
            EXPECT_TRUE(std::filesystem::exists(left[&*other_]));
        }
        program.Signal(SIGUSR1);
        EXPECT_EQ(program.Wait(180).status, 1);
    }
}

}  // namespace
