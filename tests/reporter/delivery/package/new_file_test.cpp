/*
 * Tests CreateNewFile and ReplaceWithNewFile against a name that someone else may have prepared
 * beforehand. The fixture's Plant puts one of four things at the target name: a regular file, a
 * symlink to the user's file, a dangling symlink or a FIFO. ExpectNothingReached then checks that
 * neither the user's file nor the dangling link's target was touched. Creating must refuse any
 * existing name with EEXIST and leave it as it was. Replacing must end with a fresh regular file
 * holding the given text. A newly created file must be mode 0600 and close-on-exec.
 */
#include "reporter/outputs/package/new_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

namespace fs = std::filesystem;
using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

// What another user may have put under a name before the reporter writes it.
enum class Planted { kFile, kLinkToFile, kDanglingLink, kFifo };

struct PlantedCase {
    const char* label;
    Planted planted;
};

constexpr PlantedCase kPlantedCases[] = {
    {"file", Planted::kFile},
    {"link to a file of the user's", Planted::kLinkToFile},
    {"link to nothing yet", Planted::kDanglingLink},
    {"FIFO", Planted::kFifo},
};

class NewFileTest : public ::testing::Test {
  protected:
    TempFolder temp;
    std::string name = temp.Path() + "BugReport.zip";
    std::string victim = temp.Path() + "victim.txt";
    std::string linkTarget = temp.Path() + "made-through-the-link.txt";

    // Removes what an earlier loop pass planted and rewrites the user's file, so each case of
    // kPlantedCases starts from the same state; an ASSERT failing in this void helper returns only
    // from Plant, not from the test.
    void Plant(Planted planted) {
        fs::remove(name);
        fs::remove(linkTarget);
        temp.Write("victim.txt", "the user's own file");
        switch (planted) {
            case Planted::kFile:
                temp.Write("BugReport.zip", "planted");
                break;
            case Planted::kLinkToFile:
                fs::create_symlink(victim, name);
                break;
            case Planted::kDanglingLink:
                // The link points at a name that does not exist yet, so an open that follows it
                // would create linkTarget, which ExpectNothingReached checks never appears.
                fs::create_symlink(linkTarget, name);
                break;
            case Planted::kFifo:
                // Opening a FIFO for writing blocks until a reader opens it, so code that follows
                // the name would hang here rather than fail.
                ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
                break;
        }
    }

    // Nothing was written through what was planted.
    void ExpectNothingReached() {
        EXPECT_EQ(ReadAll(victim), "the user's own file");
        EXPECT_FALSE(fs::exists(linkTarget));
    }
};

TEST_F(NewFileTest, ANameAlreadyTakenIsRefusedAndLeftAsItWas) {
    for (const PlantedCase& testCase : kPlantedCases) {
        SCOPED_TRACE(testCase.label);
        Plant(testCase.planted);
        // symlink_status does not follow links, so a planted link is compared as a link and not as
        // the file it points to.
        const auto before = fs::symlink_status(name).type();
        // Cleared so the EEXIST check reflects this call and not a value left by an earlier one.
        errno = 0;
        EXPECT_EQ(CreateNewFile(name), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(fs::symlink_status(name).type(), before);
        ExpectNothingReached();
    }
}

TEST_F(NewFileTest, ANewFileIsTheUsersAlone) {
    const int fd = CreateNewFile(name);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    // Masking with 07777 keeps the permission bits together with the setuid, setgid and sticky
    // bits, so 0600 means owner read and write, nothing for group or others, and no special bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}

// Replacing removes whatever had the name and writes a new file in its place, without waiting
// on a FIFO or writing through a link.
TEST_F(NewFileTest, ReplacingPutsANewFileInThePlaceOfWhatWasPlanted) {
    for (const PlantedCase& testCase : kPlantedCases) {
        SCOPED_TRACE(testCase.label);
        Plant(testCase.planted);
        // Each pass replaces whatever Plant left, including a FIFO that would block an ordinary
        // open for writing.
        ASSERT_TRUE(ReplaceWithNewFile(name, "the report"));
        EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular);
        EXPECT_EQ(ReadAll(name), "the report");
        ExpectNothingReached();
    }
}

TEST_F(NewFileTest, AFileThatCannotBeWrittenWholeIsLeftOut) {
    // The writer callback puts partial text into the stream and then reports failure by returning
    // false.
    EXPECT_FALSE(ReplaceWithNewFile(name, [](std::FILE* file) {
        std::fputs("half a report", file);
        return false;
    }));
    // That failure must leave no file at the name, not even the half that was written.
    EXPECT_FALSE(fs::exists(name));
    // A missing parent folder and an empty name must both fail without throwing.
    EXPECT_FALSE(ReplaceWithNewFile(temp.Path() + "no-folder/report.txt", "report"));
    EXPECT_FALSE(ReplaceWithNewFile("", "report"));
}

}  // namespace
}  // namespace rudevudid::delivery
