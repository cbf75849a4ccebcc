/*
 * Tests where reporter files go. The data folder is RudevuDid under XDG_DATA_HOME, or under
 * HOME/.local/share when that variable is not an absolute path. TRurudoModuleOptions::LogFileName
 * builds the log's name from the module path and the options. UsableFileName moves a file that
 * cannot be used into the data folder. The fixture points HOME at a temporary folder named by
 * process id and unsets XDG_DATA_HOME, and puts both back in TearDown, so results do not depend on
 * the real environment.
 */
#include "reporter/config/storage/file_places.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "reporter/config/options/module_options.h"

namespace rudevudid::capture {
namespace {

namespace fs = std::filesystem;

// Runs a test with HOME and XDG_DATA_HOME of its own, restored afterwards.
class FilePlaces : public ::testing::Test {
  protected:
    // Both variables are saved before any change, so TearDown can restore the values the process
    // started with.
    void SetUp() override {
        Save("HOME", savedHome_);
        Save("XDG_DATA_HOME", savedDataHome_);
        folder_ = fs::temp_directory_path() / ("rd_places_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        setenv("HOME", (folder_ / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        Restore("HOME", savedHome_);
        Restore("XDG_DATA_HOME", savedDataHome_);
        // Gives the owner full rights on the temporary folder before remove_all deletes it.
        fs::permissions(folder_, fs::perms::owner_all);
        fs::remove_all(folder_);
    }

    // An optional tells an unset variable from an empty one, so Restore unsets it again instead of
    // leaving it set but empty.
    static void Save(const char* name, std::optional<std::string>& saved) {
        const char* value = getenv(name);
        saved = value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    fs::path folder_;
    std::optional<std::string> savedHome_;
    std::optional<std::string> savedDataHome_;
};

// A trailing slash in XDG_DATA_HOME adds no second slash. An empty value falls back to HOME, just
// as a relative one does.
TEST_F(FilePlaces, TheDataFolderFollowsXdgDataHome) {
    EXPECT_EQ(ReporterDataFolder(), (folder_ / "home/.local/share/RudevuDid").string());
    setenv("XDG_DATA_HOME", "/srv/data/", 1);
    EXPECT_EQ(ReporterDataFolder(), "/srv/data/RudevuDid");
    setenv("XDG_DATA_HOME", "relative/path", 1);  // ignored, as the XDG rules say
    EXPECT_EQ(ReporterDataFolder(), (folder_ / "home/.local/share/RudevuDid").string());
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(ReporterDataFolder(), (folder_ / "home/.local/share/RudevuDid").string());
}

// Only the last extension is replaced: "libx.so.1" becomes "libx.so.rdl", and a name with no
// extension just gets ".rdl".
TEST_F(FilePlaces, TheLogFileIsTheModulesNameWithRdlInTheDataFolder) {
    TRurudoModuleOptions o("/opt/torvanex/emitdav", false);
    EXPECT_EQ(o.LogFileName(), (folder_ / "home/.local/share/RudevuDid/emitdav.rdl").string());
    EXPECT_EQ(o.LogFileName("/usr/lib/libx.so.1"),
              (folder_ / "home/.local/share/RudevuDid/libx.so.rdl").string());
}

// The ".RDL" check ignores case, and the name is returned exactly as set.
TEST_F(FilePlaces, ALogFileEndingInRdlIsUsedUnchanged) {
    TRurudoModuleOptions o("/opt/torvanex/emitdav", false);
    o.SetLogFile("/var/log/Errors.RDL");
    EXPECT_EQ(o.LogFileName(), "/var/log/Errors.RDL");
    o.SetLogFile("%HOME%/errors.rdl");
    EXPECT_EQ(o.LogFileName(), "%HOME%/errors.rdl");  // expanded by whoever opens it
}

// A path without ".rdl" is treated as a folder, with or without a trailing slash, and the module's
// "emitdav.bin" becomes "emitdav.rdl" inside it.
TEST_F(FilePlaces, ALogFileNamingAFolderGetsTheModulesName) {
    TRurudoModuleOptions o("/opt/torvanex/emitdav.bin", false);
    o.SetLogFile("/var/log/torvanex");
    EXPECT_EQ(o.LogFileName(), "/var/log/torvanex/emitdav.rdl");
    o.SetLogFile("/var/log/torvanex/");
    EXPECT_EQ(o.LogFileName(), "/var/log/torvanex/emitdav.rdl");
}

// With kReportLogNameWithComputer, "_" and the computer name go before ".rdl", both for a
// generated name and for a name that was set. The computer name is at most 15 characters and holds
// none of the listed characters.
TEST_F(FilePlaces, TheComputerNameGoesBeforeTheExtension) {
    TRurudoModuleOptions o("/opt/torvanex/emitdav", false);
    o.SetReportFlags(o.ReportFlags() | kReportLogNameWithComputer);
    o.SetLogFile("/var/log");
    const std::string computer = ComputerNameForFiles();
    EXPECT_EQ(o.LogFileName(), "/var/log/emitdav_" + computer + ".rdl");
    o.SetLogFile("/var/log/errors.rdl");
    EXPECT_EQ(o.LogFileName(), "/var/log/errors_" + computer + ".rdl");
    EXPECT_LE(computer.size(), 15u);
    EXPECT_EQ(computer.find_first_of("\"*/:<>?\\|"), std::string::npos);
}

// Only the last path part is looked at, so the dot in folder "b.c" is not an extension. An empty
// new extension removes the last one, and FileExtension keeps the original case.
TEST_F(FilePlaces, FileNameParts) {
    EXPECT_EQ(ChangeFileExtension("/a/b.c/name.exe", ".rdl"), "/a/b.c/name.rdl");
    EXPECT_EQ(ChangeFileExtension("/a/b.c/name", ".rdl"), "/a/b.c/name.rdl");
    EXPECT_EQ(ChangeFileExtension("name.tar.gz", ""), "name.tar");
    EXPECT_EQ(FileNamePart("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(FileNamePart("c.txt"), "c.txt");
    EXPECT_EQ(FileExtension("/a.b/c"), "");
    EXPECT_EQ(FileExtension("/a/c.RDL"), ".RDL");
}

// With false as the second argument, the file is created to test the place and then removed. With
// true, an existing file is accepted as it is.
TEST_F(FilePlaces, AUsableFileKeepsItsName) {
    const std::string file = (folder_ / "log.rdl").string();
    EXPECT_EQ(UsableFileName(file, false, false), file);
    EXPECT_FALSE(fs::exists(file)) << "a file created only for the test is removed";
    std::ofstream(file) << "x";
    EXPECT_EQ(UsableFileName(file, true, false), file);
}

TEST_F(FilePlaces, AnUnusableFileMovesToTheDataFolder) {
    // A folder that does not exist cannot hold the file, even for root.
    const std::string file = (folder_ / "no/such/folder/app.rdl").string();
    const std::string moved = UsableFileName(file, false, false);
    EXPECT_EQ(moved, (folder_ / "home/.local/share/RudevuDid/app.rdl").string());
    EXPECT_TRUE(fs::is_directory(folder_ / "home/.local/share/RudevuDid"));

    // A true third argument adds a folder named after the running program. The test reads that
    // name from the stem of /proc/self/exe.
    const std::string withProgram = UsableFileName(file, false, true);
    const std::string program = fs::path(fs::read_symlink("/proc/self/exe")).stem().string();
    EXPECT_EQ(withProgram,
              (folder_ / "home/.local/share/RudevuDid" / program / "app.rdl").string());

    // Read-only use of a file that exists nowhere keeps the name.
    EXPECT_EQ(UsableFileName(file, true, false), file);
}

}  // namespace
}  // namespace rudevudid::capture
