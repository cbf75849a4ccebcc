// The options with which an exception is handled come from the module where it happened.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "reporter/config/options/exception_module_options.h"
#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/shared_options_block.h"

namespace {

using rudevudid::capture::ExceptionModuleOptions;
using rudevudid::capture::TRurudoModuleOptionsEx;

// Handles that no module of this process has: the options come from the file named, and the
// shared block from the handle.
constexpr std::uintptr_t kLibraryHandle = 0x7e5700000000;
constexpr std::uintptr_t kPlainHandle = 0x7e5800000000;

class ExceptionModuleOptionsTest : public ::testing::Test {
  protected:
    ExceptionModuleOptionsTest() : running_("program", false) {
        running_.SetLogFile("program.rdl");
    }
    ~ExceptionModuleOptionsTest() override {
        rudevudid::capture::RemoveSharedOptionsBlock(getpid(), kLibraryHandle);
    }

    // Publishes options for the library as the library's own reporter does when they change.
    void PublishForLibrary(const std::string& logFile, std::uint16_t behaviourFlags) {
        TRurudoModuleOptionsEx published(LIBRARY_FILE, false);
        published.SetLogFile(logFile);
        published.SetBehaviourFlags(behaviourFlags);
        rudevudid::capture::PublishSharedOptions(getpid(), kLibraryHandle,
                                                 std::string(1, '\1') + published.SaveToBytes());
    }

    std::string LogFileFor(std::uintptr_t handle, const std::string& file) {
        return ExceptionModuleOptions(handle, file, running_).LogFile();
    }

    TRurudoModuleOptionsEx running_;
};

TEST_F(ExceptionModuleOptionsTest, TheModuleWhereTheExceptionHappenedDecides) {
    struct Case {
        const char* name;
        std::uintptr_t handle;
        const char* file;
        const char* logFile;
    };
    const Case cases[] = {
        {"the running module", rudevudid::capture::TheRunningModule().handle, LIBRARY_FILE,
         "program.rdl"},
        {"no module", 0, LIBRARY_FILE, "program.rdl"},
        {"a library with options of its own", kLibraryHandle, LIBRARY_FILE,
         "%MODULES_FOLDER%library.rdl"},
        // The defaults ask for the program's options (BehaviourFlags 0x0008).
        {"a module without a stored block", kPlainHandle, PLAIN_PROGRAM, "program.rdl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogFileFor(c.handle, c.file), c.logFile);
    }
}

TEST_F(ExceptionModuleOptionsTest, OptionsTheLibraryChangedAtRunTimeCount) {
    PublishForLibrary("published.rdl", 80);
    EXPECT_EQ(LogFileFor(kLibraryHandle, LIBRARY_FILE), "published.rdl");
    // Changed back to the program's options by the library itself.
    PublishForLibrary("published.rdl", 88);
    EXPECT_EQ(LogFileFor(kLibraryHandle, LIBRARY_FILE), "program.rdl");
    // Gone with the library's reporter: the stored block holds again.
    rudevudid::capture::RemoveSharedOptionsBlock(getpid(), kLibraryHandle);
    EXPECT_EQ(LogFileFor(kLibraryHandle, LIBRARY_FILE), "%MODULES_FOLDER%library.rdl");
}

}  // namespace
