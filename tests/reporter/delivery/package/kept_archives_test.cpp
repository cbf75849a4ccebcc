/*
 * Tests AttachmentName, which builds the name an archive is sent under from its file name, the
 * computer name and the exception's time. It also tests KeepFailedArchive, which moves an unsent
 * archive into the log file's folder under that name and prunes older archives down to
 * kKeptArchiveCount. Both fixtures set TZ to UTC, so the time in names is fixed. KeptArchivesTest
 * works inside a temporary folder, where the log subfolder is created as needed.
 */
#include "reporter/outputs/package/kept_archives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "reporter/config/options/module_options.h"
#include "reporter/outputs/package/attachment_name.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;
namespace fs = std::filesystem;

// Attachment names carry the exception's local time: the tests fix the time zone.
class LocalTimeZone : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // Whether TZ was unset is kept apart from its value, so TearDown can restore either state;
        // tzset makes the C library read TZ again.
        savedZone_ = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        // Puts back the saved zone or removes TZ, then rereads it so later tests see the original
        // zone.
        savedZone_ ? ::setenv("TZ", savedZone_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> savedZone_;
};

// A fixed instant; its UTC form is the timestamp expected in the names below.
constexpr std::time_t kLastSecondOfJanuary = 1706745599;  // 2024-01-31 23:59:59 UTC

using AttachmentNameTest = LocalTimeZone;

TEST_F(AttachmentNameTest, ComputerNameThenTimeGoBeforeTheExtension) {
    struct Case {
        const char* path;
        uint16_t flags;
        const char* name;
    };
    constexpr uint16_t kBoth = capture::kSendNameWithComputer | capture::kSendNameWithTime;
    // Suffixes join with double underscores before the last dot of the file name only: a.tar.gz
    // keeps .tar in the stem, a dot in a folder name is ignored, and a name with no dot simply
    // ends with the suffix. The computer name always comes before the time.
    static constexpr Case kCases[] = {
        {"/tmp/BugReport.zip", 0, "BugReport.zip"},
        {"/tmp/BugReport.zip", kBoth, "BugReport__PC01__20240131235959.zip"},
        {"/tmp/BugReport.zip", capture::kSendNameWithComputer, "BugReport__PC01.zip"},
        {"/tmp/BugReport.zip", capture::kSendNameWithTime, "BugReport__20240131235959.zip"},
        {"/tmp/a.tar.gz", capture::kSendNameWithTime, "a.tar__20240131235959.gz"},
        {"/var/log.d/README", capture::kSendNameWithComputer, "README__PC01"},
        {"Screenshot.png", kBoth, "Screenshot__PC01__20240131235959.png"},
    };
    for (const Case& testCase : kCases) {
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(AttachmentName(testCase.path, testCase.flags, kLastSecondOfJanuary, "PC01"),
                  testCase.name);
    }
}

TEST_F(AttachmentNameTest, TheComputersOwnNameHasAtMostFifteenCharacters) {
    // No computer name is passed, so the machine's own name is used.
    const std::string name =
        AttachmentName("/tmp/x.zip", capture::kSendNameWithComputer, kLastSecondOfJanuary);
    ASSERT_TRUE(name.starts_with("x__") && name.ends_with(".zip")) << name;
    // Subtracting the seven characters of "x__.zip" leaves the computer name's length.
    EXPECT_LE(name.size() - std::string("x__.zip").size(), 15u);
}

class KeptArchivesTest : public LocalTimeZone {
  protected:
    TempFolder temp;
    // Members initialise in declaration order, so logFolder reads temp's path after temp exists.
    std::string logFolder = temp.Path() + "log/";
    std::string logFile = logFolder + "emitdav.rdl";

    // One failed delivery of an exception at `when`: a fresh archive kept under its name.
    std::string FailedSend(std::time_t when, const std::string& tempFolder) {
        const std::string archive = tempFolder + "BugReport.zip";
        // Each archive holds its own time, so a kept file can be matched to its send.
        std::ofstream(archive) << "archive of " << when;
        return KeepFailedArchive(
            archive, AttachmentName(archive, capture::kSendNameWithTime, when, "PC01"), logFile);
    }

    std::vector<std::string> KeptNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(logFolder)) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(KeptArchivesTest, ArchiveMovesIntoTheLogFolderUnderItsAttachmentName) {
    const std::string kept = FailedSend(kLastSecondOfJanuary, temp.Path());
    EXPECT_EQ(kept, logFolder + "BugReport__20240131235959.zip");
    EXPECT_EQ(ReadAll(kept), "archive of " + std::to_string(kLastSecondOfJanuary));
    EXPECT_FALSE(fs::exists(temp.Path() + "BugReport.zip"));
}

// Twelve failed sends leave the last ten; the oldest go first because their names sort
// first. Files that are no archives stay.
TEST_F(KeptArchivesTest, OnlyTheLastTenArchivesStay) {
    fs::create_directories(logFolder);
    std::ofstream(logFile) << "log";
    std::ofstream(logFolder + "notes.txt") << "not an archive";
    for (int i = 0; i < 12; ++i) {
        // Each send is one day (86400 seconds) later, so names sort in send order.
        EXPECT_FALSE(FailedSend(kLastSecondOfJanuary + i * 86400, temp.Path()).empty());
        const auto names = KeptNames();
        const auto archives = std::count_if(
            names.begin(), names.end(), [](const auto& name) { return name.ends_with(".zip"); });
        // Counting after every send shows that pruning happens at each keep.
        EXPECT_EQ(archives, std::min(i + 1, kKeptArchiveCount));
    }
    const auto names = KeptNames();
    // After twelve sends the first two are gone. The ten archives sort first, then the log file,
    // then notes.txt, so names[9] is the twelfth send's archive.
    EXPECT_EQ(names.front(), "BugReport__20240202235959.zip");  // the third send
    EXPECT_EQ(names[names.size() - 3], "BugReport__20240211235959.zip");
    EXPECT_EQ(names[names.size() - 2], "emitdav.rdl");
    EXPECT_EQ(names.back(), "notes.txt");
}

TEST_F(KeptArchivesTest, ArchiveNamesInUpperCaseCountAsArchives) {
    fs::create_directories(logFolder);
    for (int i = 0; i < 10; ++i) {
        // Ten upper-case archives already fill the limit, so keeping one more must remove A0.ZIP,
        // the first by name.
        std::ofstream(logFolder + "A" + std::to_string(i) + ".ZIP") << i;
    }
    const std::string kept = FailedSend(kLastSecondOfJanuary, temp.Path());
    EXPECT_TRUE(fs::exists(kept));  // "BugReport__..." sorts after the "A" files
    EXPECT_EQ(KeptNames().size(), 10u);
    EXPECT_FALSE(fs::exists(logFolder + "A0.ZIP"));
}

// The temporary folder is often a file system of its own: the archive is copied across and
// only then removed.
TEST_F(KeptArchivesTest, ArchiveCrossesFileSystems) {
    struct stat shm {};
    struct stat here {};
    // The test needs /dev/shm on a different device from the temporary folder, and skips
    // otherwise.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(temp.Path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev) {
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    }
    const std::string other = "/dev/shm/kept-archive-test-" + std::to_string(::getpid()) + "/";
    fs::create_directories(other);
    const std::string kept = FailedSend(kLastSecondOfJanuary, other);
    // The source folder is deleted before the read, so the content can only come from a copy in
    // the log folder.
    fs::remove_all(other);
    EXPECT_EQ(ReadAll(kept), "archive of " + std::to_string(kLastSecondOfJanuary));
}

TEST_F(KeptArchivesTest, NoArchiveKeepsNothing) {
    // A missing archive gives an empty result.
    EXPECT_EQ(KeepFailedArchive(temp.Path() + "BugReport.zip", "BugReport.zip", logFile), "");
}

// A log folder that cannot be made: nothing is kept, and the archive is not lost on the way.
TEST_F(KeptArchivesTest, ArchiveStaysWhereItIsWhenItCannotBeKept) {
    // A plain file in the log path makes the log folder impossible to create.
    const std::string notAFolder = temp.Write("plain-file", "x");
    const std::string archive = temp.Write("BugReport.zip", "archive");
    // The empty result reports the failure, and the archive is still at its old path with its
    // content.
    EXPECT_EQ(KeepFailedArchive(archive, "BugReport.zip", notAFolder + "/log/emitdav.rdl"), "");
    EXPECT_EQ(ReadAll(archive), "archive");
}

}  // namespace
}  // namespace rudevudid::delivery
