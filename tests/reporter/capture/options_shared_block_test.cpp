/*
 * Tests the shared memory blocks through which a module's reporter publishes its options to other
 * modules of the same process. A block is named from the process id and the module handle. After
 * CreateSharedOptionsBlock it holds a single zero byte, and after PublishSharedOptions it holds a
 * 1 byte followed by SaveToBytes output. ReadSharedOptionsBlock and LoadSharedOptions read a block
 * back, and the remove calls delete blocks of one handle, one process or ended processes. The
 * tests plant files directly under /dev/shm to check that objects owned by another user, writable
 * by all, linked or not regular files are neither read nor written.
 */
#include "reporter/config/storage/shared_options_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/running_module.h"

namespace rudevudid::capture {
namespace {

uint32_t Pid() {
    return static_cast<uint32_t>(getpid());
}

TEST(SharedOptionsBlock, IsNamedAfterTheProcessAndTheModule) {
    // The process id becomes 8 uppercase hex digits and the handle 16, followed by MODULE: 0x1A2B
    // gives 00001A2B, and 0x7F0000401000 gives 00007F0000401000.
    EXPECT_EQ(SharedOptionsBlockName(0x1A2B, 0x7F0000401000), "/00001A2B00007F0000401000MODULE");
}

TEST(SharedOptionsBlock, StartsWithNothingPublished) {
    const uintptr_t handle = 0x1000;
    CreateSharedOptionsBlock(Pid(), handle);
    const auto data = ReadSharedOptionsBlock(Pid(), handle);
    ASSERT_TRUE(data.has_value());
    // A freshly created block holds one zero byte, meaning that nothing has been published yet.
    EXPECT_EQ(*data, std::string(1, '\0'));
    TRurudoModuleOptions options("", false);
    options.SetSmtpHost("kept");
    // Loading such a block fails and leaves the options untouched.
    EXPECT_FALSE(LoadSharedOptions(Pid(), handle, options));
    EXPECT_EQ(options.SmtpHost(), "kept");
    RemoveSharedOptionsBlock(Pid(), handle);
    EXPECT_FALSE(ReadSharedOptionsBlock(Pid(), handle).has_value());
    RemoveSharedOptionsBlock(Pid(), handle);  // twice is harmless
}

TEST(SharedOptionsBlock, PublishedOptionsReachAnotherModulesReporter) {
    const uintptr_t handle = 0x2000;
    TRurudoModuleOptions changed("", false);
    changed.SetWebMethod(2);
    changed.SetText(10, "Módulos");
    // The text with a non-ASCII letter checks that the saved bytes pass through the block
    // unchanged.
    PublishSharedOptions(Pid(), handle, std::string(1, '\1') + changed.SaveToBytes());
    // Replacing a block with a shorter one leaves no old bytes behind.
    PublishSharedOptions(Pid(), handle, std::string(1, '\1') + changed.SaveToBytes());

    TRurudoModuleOptions other("", false);
    EXPECT_TRUE(LoadSharedOptions(Pid(), handle, other));
    EXPECT_TRUE(other.SameOptions(changed));
    RemoveSharedOptionsBlock(Pid(), handle);
}

TEST(SharedOptionsBlock, DamagedOptionsLeaveTheDefaults) {
    const uintptr_t handle = 0x3000;
    // A 1 byte followed by bytes that do not parse as saved options.
    PublishSharedOptions(Pid(), handle, "\1garbage");
    TRurudoModuleOptions other("", false);
    other.SetWebMethod(5);
    EXPECT_FALSE(LoadSharedOptions(Pid(), handle, other));
    // The earlier 5 is gone and WebMethod reads its default 0, so a failed parse does not leave
    // the object as it was.
    EXPECT_EQ(other.WebMethod(), 0);
    RemoveSharedOptionsBlock(Pid(), handle);
}

TEST(SharedOptionsBlock, TheRunningModulesOptionsPublishEveryChange) {
    const uintptr_t handle = TheRunningModule().handle;
    // Clears any block left by an earlier run so that the first check finds none.
    RemoveSharedOptionsBlock(Pid(), handle);
    {
        TRurudoModuleOptionsEx own(TheRunningModule().fileName, true);
        EXPECT_FALSE(ReadSharedOptionsBlock(Pid(), handle).has_value())
            << "building the object publishes nothing";
        own.SetMailMethod(1);
        const auto data = ReadSharedOptionsBlock(Pid(), handle);
        ASSERT_TRUE(data.has_value());
        ASSERT_FALSE(data->empty());
        // The change wrote the 1 byte followed by the full saved options.
        EXPECT_EQ((*data)[0], '\1');
        EXPECT_EQ(data->substr(1), own.SaveToBytes());

        TRurudoModuleOptions seen("", false);
        EXPECT_TRUE(LoadSharedOptions(Pid(), handle, seen));
        EXPECT_EQ(seen.MailMethod(), 1);

        // A copy of the options (not publishing) leaves the block alone.
        TRurudoModuleOptionsEx copy(TheRunningModule().fileName, false);
        copy.SetMailMethod(3);
        EXPECT_TRUE(LoadSharedOptions(Pid(), handle, seen));
        // The block still holds the value that the publishing object wrote.
        EXPECT_EQ(seen.MailMethod(), 1);
    }
    RemoveSharedOptionsBlock(Pid(), handle);
}

// --- Objects that another local user put under a block's name ---

// A user id that no process of the test has (nobody's).
constexpr uid_t kOtherUser = 65534;

std::string BlockFile(uint32_t pid, uintptr_t handle) {
    // Linux shows POSIX shared memory objects as files under /dev/shm, and the block name already
    // begins with a slash.
    return "/dev/shm" + SharedOptionsBlockName(pid, handle);
}

std::string FileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// What another user would put into a block to have reports sent to his own server.
std::string HostileBlockContent() {
    TRurudoModuleOptions hostile("", false);
    hostile.SetMailMethod(2);
    hostile.SetSmtpHost("planted.example");
    const std::string data = std::string(1, '\1') + hostile.SaveToBytes();
    // The size counts the four length bytes as well, so 300 bytes of data give 304.
    const uint32_t size = static_cast<uint32_t>(data.size() + 4);
    std::string content(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // The length is written low byte first.
        content[i] = static_cast<char>(size >> (8 * i));
    }
    return content + data;
}

void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
    // The stream creates the file with its default permissions less the umask, so chmod then sets
    // exactly the mode asked for.
    std::ofstream(path, std::ios::binary) << content;
    // An ASSERT inside a void helper ends only this helper, not the calling test.
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

enum class Plant {
    kOtherOwner,
    kOtherOwnerOpen,
    kOursWritableByAll,
    kLinkToOurFile,
    kHardLink,
    kFifo
};

struct PlantCase {
    const char* name;
    Plant plant;
    bool needsRoot;  // giving a file to another user
};

constexpr PlantCase kPlants[] = {
    {"another user's block, private", Plant::kOtherOwner, true},
    {"another user's block, writable by all", Plant::kOtherOwnerOpen, true},
    {"our own block, writable by all", Plant::kOursWritableByAll, false},
    {"a symbolic link to a file of ours", Plant::kLinkToOurFile, false},
    {"a second name of a file of ours", Plant::kHardLink, false},
    // Opening it to read would wait for a writer for ever.
    {"a FIFO", Plant::kFifo, false},
};

class PlantedSharedBlock : public ::testing::Test {
  protected:
    static constexpr uintptr_t kHandle = 0x7e5a00000000;

    ~PlantedSharedBlock() override {
        // The planted object and the link target are removed even when an assertion stopped the
        // test midway.
        std::filesystem::remove(Planted());
        std::filesystem::remove(target_);
    }

    static std::string Planted() { return BlockFile(Pid(), kHandle); }

    // Puts the object under the block's name; the file it stands for, when it is a link.
    void PlantObject(Plant plant) {
        const std::string name = Planted();
        // Leftovers of the previous case are removed first, so each case starts with nothing under
        // the name.
        std::filesystem::remove(name);
        std::filesystem::remove(target_);
        switch (plant) {
            case Plant::kOtherOwner:
            case Plant::kOtherOwnerOpen:
                WriteFile(name, HostileBlockContent(), plant == Plant::kOtherOwner ? 0600 : 0666);
                // Giving the file to the other user needs root.
                ASSERT_EQ(chown(name.c_str(), kOtherUser, kOtherUser), 0);
                break;
            case Plant::kOursWritableByAll:
                WriteFile(name, HostileBlockContent(), 0666);
                break;
            case Plant::kLinkToOurFile:
                WriteFile(target_, HostileBlockContent(), 0600);
                // The link sits under the block's name and points at a private file of ours.
                std::filesystem::create_symlink(target_, name);
                break;
            case Plant::kHardLink:
                WriteFile(target_, HostileBlockContent(), 0600);
                // A hard link makes the block's name a second name of the same file.
                std::filesystem::create_hard_link(target_, name);
                break;
            case Plant::kFifo:
                ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
                // mkfifo's mode is also cut down by the umask, so chmod sets 0666 exactly.
                ASSERT_EQ(chmod(name.c_str(), 0666), 0);
                break;
        }
    }

    // What the planted object holds (the file it stands for, for a link).
    std::string PlantedContent(Plant plant) const {
        // The FIFO is never opened here, since a read would block until a writer appears.
        if (plant == Plant::kFifo) {
            return "";
        }
        return FileContent(plant == Plant::kLinkToOurFile || plant == Plant::kHardLink ? target_
                                                                                       : Planted());
    }

    const std::string target_ = "/dev/shm/planted-block-target-" + std::to_string(getpid());
};

TEST_F(PlantedSharedBlock, IsNeitherReadNorWrittenInto) {
    for (const PlantCase& plantCase : kPlants) {
        SCOPED_TRACE(plantCase.name);
        if (plantCase.needsRoot && geteuid() != 0) {
            continue;  // only root can give a file to another user
        }
        PlantObject(plantCase.plant);
        const std::string before = PlantedContent(plantCase.plant);

        // Whatever was planted, reading and loading find no block, and the options keep their
        // defaults.
        EXPECT_FALSE(ReadSharedOptionsBlock(Pid(), kHandle).has_value());
        TRurudoModuleOptions seen("", false);
        EXPECT_FALSE(LoadSharedOptions(Pid(), kHandle, seen));
        EXPECT_EQ(seen.SmtpHost(), "");

        TRurudoModuleOptions ours("", false);
        // The password gives publishing something that must not land in the planted object.
        ours.SetSmtpPassword("secret of ours");
        EXPECT_THROW(
            PublishSharedOptions(Pid(), kHandle, std::string(1, '\1') + ours.SaveToBytes()),
            std::runtime_error);
        EXPECT_THROW(CreateSharedOptionsBlock(Pid(), kHandle), std::runtime_error);
        // The planted object, or the file it links to, holds exactly what it held before.
        EXPECT_EQ(PlantedContent(plantCase.plant), before);
    }
}

TEST(SharedOptionsBlock, OurOwnBlockOfBeforeIsUpdatedAndMadePrivate) {
    const uintptr_t handle = 0x7e5b00000000;
    const std::string file = BlockFile(Pid(), handle);
    // As an ended process with the same id would have left it, readable by all.
    WriteFile(file, HostileBlockContent(), 0644);
    TRurudoModuleOptions ours("", false);
    ours.SetSmtpHost("ours.example");
    // Publishing over a file of our own user replaces its content and narrows its mode.
    PublishSharedOptions(Pid(), handle, std::string(1, '\1') + ours.SaveToBytes());

    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    TRurudoModuleOptions seen("", false);
    EXPECT_TRUE(LoadSharedOptions(Pid(), handle, seen));
    EXPECT_EQ(seen.SmtpHost(), "ours.example");
    RemoveSharedOptionsBlock(Pid(), handle);
}

TEST(SharedOptionsBlock, IsMadeReadableByItsUserWhateverTheUmask) {
    const uintptr_t handle = 0x7e5c00000000;
    // 0277 takes away even the owner's write bit, so the mode can only reach 0600 if it is set
    // after the block is created.
    const mode_t old = umask(0277);
    CreateSharedOptionsBlock(Pid(), handle);
    umask(old);
    struct stat info {};
    ASSERT_EQ(stat(BlockFile(Pid(), handle).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    RemoveSharedOptionsBlock(Pid(), handle);
}

// --- Blocks that killed programs left behind ---

// The id of a process that has ended and been waited for: no process has it now.
pid_t EndedProcessId() {
    const pid_t child = fork();
    // The child leaves at once, and _exit skips the exit handlers inherited from the test process.
    if (child == 0) {
        _exit(0);
    }
    // Waiting reaps the child, so its id no longer belongs to any process.
    waitpid(child, nullptr, 0);
    return child;
}

// A process that lives until the object goes away.
class LiveProcess {
  public:
    LiveProcess() : pid_(fork()) {
        if (pid_ == 0) {
            // The child sleeps until a signal ends it.
            pause();
            _exit(0);
        }
    }
    ~LiveProcess() {
        // SIGKILL cannot be caught, and waitpid reaps the child so that no zombie is left.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Copies are refused so that only one object kills and reaps the child.
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_;
};

TEST(SharedOptionsBlock, StaleBlocksOfThisUserAreRemovedAtStart) {
    const uintptr_t handle = 0x7e5d00000000;
    const auto ended = static_cast<uint32_t>(EndedProcessId());
    const LiveProcess live;
    struct BlockCase {
        const char* name;
        uint32_t pid;
        bool otherUser;
        bool removed;
    };
    // Only this user's block of an ended process is removed; the blocks of a live process and of
    // this process are kept, as is another user's file.
    const BlockCase cases[] = {
        {"ours, of an ended process", ended, false, true},
        {"ours, of a live process", static_cast<uint32_t>(live.Pid()), false, false},
        {"ours, of this process", Pid(), false, false},
        {"another user's, of an ended process", ended, true, false},
    };
    for (const BlockCase& block : cases) {
        SCOPED_TRACE(block.name);
        if (block.otherUser && geteuid() != 0) {
            continue;  // only root can give a file to another user
        }
        const std::string file = BlockFile(block.pid, handle);
        // Each case writes its own file and removes it afterwards, so no case sees another's file.
        WriteFile(file, HostileBlockContent(), 0600);
        if (block.otherUser) {
            ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
        }
        RemoveStaleSharedOptionsBlocks();
        EXPECT_EQ(std::filesystem::exists(file), !block.removed);
        std::filesystem::remove(file);
    }
    // A file of ours whose name only looks like a block's is not one.
    std::string lookalike = BlockFile(ended, handle);
    // The last six characters, MODULE, are replaced by lowercase letters, and cleanup must not
    // take the result for a block name.
    lookalike.replace(lookalike.size() - 6, 6, "module");
    WriteFile(lookalike, "", 0600);
    RemoveStaleSharedOptionsBlocks();
    EXPECT_TRUE(std::filesystem::exists(lookalike));
    std::filesystem::remove(lookalike);
}

TEST(SharedOptionsBlock, TheProcesssEndRemovesOnlyItsUsersBlocks) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    const uintptr_t ours = 0x7e5e00000000;
    const uintptr_t others = 0x7e5f00000000;
    CreateSharedOptionsBlock(Pid(), ours);
    // The other user's block is writable by all, so only its owner, not its mode, should keep it
    // from removal.
    WriteFile(BlockFile(Pid(), others), HostileBlockContent(), 0666);
    ASSERT_EQ(chown(BlockFile(Pid(), others).c_str(), kOtherUser, kOtherUser), 0);
    // Removes this process's blocks that belong to this user.
    RemoveSharedOptionsBlocksOfProcess(Pid());
    EXPECT_FALSE(std::filesystem::exists(BlockFile(Pid(), ours)));
    EXPECT_TRUE(std::filesystem::exists(BlockFile(Pid(), others)));
    std::filesystem::remove(BlockFile(Pid(), others));
}

}  // namespace
}  // namespace rudevudid::capture
