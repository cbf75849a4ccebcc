/*
 * Tests where ReportTempFolder places the reporter's working folder, and how ReportFolder makes
 * and removes one there. SavedVariables records XDG_RUNTIME_DIR and TMPDIR before any test changes
 * them and restores them when the fixture goes. The fixture then builds candidate folders with
 * chosen modes and owners. ReportFolder must make its folder only when Path is first called,
 * private to the user and distinct per object, and must remove it with its contents on Remove or
 * destruction.
 */
#include "reporter/outputs/package/report_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

namespace fs = std::filesystem;
using rudevudid::testing::TempFolder;

// The two variables as the test found them, put back when it ends.
class SavedVariables {
  public:
    // A variable that is unset stays an empty optional, so the destructor unsets it rather than
    // setting it to an empty value.
    SavedVariables() {
        for (int i = 0; i < 2; ++i) {
            if (const char* value = std::getenv(kNames[i])) {
                saved_[i] = value;
            }
        }
    }
    ~SavedVariables() {
        for (int i = 0; i < 2; ++i) {
            saved_[i] ? ::setenv(kNames[i], saved_[i]->c_str(), 1) : ::unsetenv(kNames[i]);
        }
    }
    // An empty value stands for an unset variable, which is how the cases below say that a
    // variable is absent.
    static void Set(const char* name, const std::string& value) {
        value.empty() ? ::unsetenv(name) : ::setenv(name, value.c_str(), 1);
    }

  private:
    static constexpr const char* kNames[2] = {"XDG_RUNTIME_DIR", "TMPDIR"};
    std::optional<std::string> saved_[2];
};

class ReportTempFolderTest : public ::testing::Test {
  protected:
    // Declared first, so it is destroyed last and the variables are restored after everything else
    // in the fixture is gone.
    SavedVariables saved;
    TempFolder temp;
    // The test runs as root: its folders belong to root, as a user's own folders belong to
    // the user.
    std::string runtime = Folder("runtime", 0700);
    std::string tmpdir = Folder("tmp", 0700);
    std::string sticky = Folder("shared-sticky", 01777);
    std::string openToAll = Folder("shared-open", 0777);
    // The chown to 4321 needs root, as the comment above says, and leaves this folder belonging to
    // another user.
    std::string otherUsers = Folder("other-users", 0700, 4321);

    // The mode is set by chmod after creation because create_directory applies the umask; owner 0
    // leaves root as the owner.
    std::string Folder(const std::string& name, mode_t mode, uid_t owner = 0) {
        const std::string path = temp.Path() + name;
        fs::create_directory(path);
        ::chmod(path.c_str(), mode);
        if (owner != 0) {
            EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        }
        return path;
    }
};

TEST_F(ReportTempFolderTest, RuntimeFolderThenTmpdirThenTmp) {
    struct Case {
        const char* label;
        std::string xdgRuntimeDir;
        std::string tmpdir;
        std::string chosen;
    };
    // The cases expect an absolute, existing runtime folder owned by the user that others cannot
    // write unless it is sticky; failing that, TMPDIR under the same rules; failing that, /tmp.
    // The result ends with exactly one slash.
    const Case cases[] = {
        {"the runtime folder first", runtime, tmpdir, runtime + "/"},
        {"a trailing slash kept once", runtime + "/", "", runtime + "/"},
        {"TMPDIR without a runtime folder", "", tmpdir, tmpdir + "/"},
        {"neither", "", "", "/tmp/"},
        {"relative names count for nothing", "run/user", "tmp", "/tmp/"},
        {"a runtime folder that does not exist", temp.Path() + "gone", tmpdir, tmpdir + "/"},
        {"a shared sticky folder, like /tmp", "", sticky, sticky + "/"},
        {"a folder where others may rename our folder away", openToAll, tmpdir, tmpdir + "/"},
        {"another user's folder", otherUsers, "", "/tmp/"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        SavedVariables::Set("XDG_RUNTIME_DIR", testCase.xdgRuntimeDir);
        SavedVariables::Set("TMPDIR", testCase.tmpdir);
        EXPECT_EQ(ReportTempFolder(), testCase.chosen);
    }
}

// Where no folder can be made in the chosen place (here because one more name would make the
// path too long, as a full runtime folder would refuse it), the report's folder goes to /tmp.
TEST_F(ReportTempFolderTest, AFolderThatCannotBeMadeThereIsMadeInTmp) {
    std::string deep = temp.Path();
    // Adds components of at most 200 characters, trimming the last so the path ends at PATH_MAX -
    // 19 bytes with its slash; the folder exists, but a name of the report folder's length no
    // longer fits under it.
    while (deep.size() < PATH_MAX - 20) {
        deep += std::string(std::min<std::size_t>(200, PATH_MAX - 20 - deep.size()), 'd') + "/";
    }
    fs::create_directories(deep);
    SavedVariables::Set("XDG_RUNTIME_DIR", deep);
    SavedVariables::Set("TMPDIR", "");
    // ReportTempFolder still picks the deep folder, since it exists and is private; only making
    // the report folder inside it fails.
    ASSERT_EQ(ReportTempFolder(), deep);
    ReportFolder folder;
    // The fallback keeps the same name prefix, now under /tmp.
    EXPECT_TRUE(folder.Path().starts_with("/tmp/rudevudid-report-")) << folder.Path();
}

TEST(ReportFolder, MadeWhenFirstNeededPrivateAndOwnToEachHandling) {
    TempFolder temp;
    ReportFolder first(temp.Path());
    ReportFolder second(temp.Path());
    // Constructing the two objects must not make any folder yet.
    EXPECT_TRUE(fs::is_empty(temp.Path())) << "no folder before it is needed";

    const std::string path = first.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(path.starts_with(temp.Path() + "rudevudid-report-")) << path;
    EXPECT_TRUE(path.ends_with("/"));
    // A second Path call returns the folder the first one made rather than making another.
    EXPECT_EQ(first.Path(), path) << "one folder for the whole handling";
    struct stat info {};
    // lstat is used so that a symlink to a directory would not pass as the directory itself.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // Each object gets its own folder, even under the same parent.
    EXPECT_NE(second.Path(), path);
}

TEST(ReportFolder, RemovedWithItsFilesWhenTheDeliveryEndsOrTheObjectGoes) {
    TempFolder temp;
    std::string removedByCall;
    std::string removedWithObject;
    {
        ReportFolder folder(temp.Path());
        removedByCall = folder.Path();
        std::ofstream(removedByCall + "BugReport.zip") << "archive";
        std::ofstream(removedByCall + "Screenshot.png") << "picture";
        folder.Remove();
        EXPECT_FALSE(fs::exists(removedByCall));
        // After Remove, Path still gives a usable folder, which the object's destructor must then
        // remove along with the file written into it.
        removedWithObject = folder.Path();
        std::ofstream(removedWithObject + "counter.rdl") << "report";
        EXPECT_NE(removedWithObject, "");
    }
    EXPECT_FALSE(fs::exists(removedWithObject));
    // Nothing of either folder may be left in the parent.
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST(ReportFolder, AFolderThatCannotBeMadeGivesNoPath) {
    TempFolder temp;
    // The parent does not exist, so no folder can be made and Path gives an empty string; Remove
    // must still be callable with nothing to remove.
    ReportFolder folder(temp.Path() + "missing/");
    EXPECT_EQ(folder.Path(), "");
    folder.Remove();
}

}  // namespace
}  // namespace rudevudid::delivery
