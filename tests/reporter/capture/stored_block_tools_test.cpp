/*
 * Runs the built programs as child processes and checks their combined output and exit status.
 * Their paths come from the PROBE_PROGRAM, RDOPTS_PROGRAM, EMITDAV_PROGRAM and RDSTORE_PROGRAM
 * macros. The probe prints what it reads from its own stored block. rdopts shows, describes,
 * prints defaults for or rewrites a block. rdstore writes a block and an optional version string.
 * Tests that change a program first copy it into a per-test folder, so the built programs stay as
 * the build made them.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/option_lines.h"
#include "reporter/config/storage/stored_block.h"
#include "reporter/handling/report/module_version.h"

namespace rudevudid::capture {
namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    // Standard error is merged in because RunCommand appends 2>&1 to the command.
    std::string output;  // standard output and standard error
};

// Returns status -1 both when popen fails and when the child does not exit normally, for example
// when it is killed by a signal.
Result RunCommand(const std::string& command) {
    Result result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes make the shell pass paths and values with spaces, commas or parentheses as one
// word.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Splits on newlines without keeping a final empty line: "a\nb\n" gives {"a", "b"}, and "a\n\nb"
// gives {"a", "", "b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Ends every line with a newline, so it rebuilds output whose last line ends in one.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

class StoredBlockTools : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and separate tests out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("rd_tools_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Copy(const std::string& program, const std::string& name) {
        const fs::path copy = folder_ / name;
        fs::copy_file(program, copy);
        return copy.string();
    }
    fs::path folder_;
};

TEST_F(StoredBlockTools, AProgramReadsTheBlockTheBuildStepGaveIt) {
    const Result probe = RunCommand(Quote(PROBE_PROGRAM));
    ASSERT_EQ(probe.status, 0) << probe.output;
    const auto lines = Lines(probe.output);
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[0], "found=1");
    EXPECT_EQ(lines[1], "error=");
    EXPECT_EQ(lines[2], "version=6006");
    EXPECT_EQ(lines[3], "compiled=1706745599");
    // 30 is the leak flags printed in decimal, that is 0x1E.
    EXPECT_EQ(lines[4], "leak=30,1");
    EXPECT_EQ(lines[5], "password=1");
    // The probe has a debug part, but it holds no bytes.
    EXPECT_EQ(lines[6], "debug=1,0");

    TRurudoModuleOptions expected("", false);
    expected.SetSpareSwitch(1);
    expected.SetTextsLanguage("");
    expected.SetMailMethod(2);
    expected.SetText(3, "Probe\r\nfailed");
    expected.ExceptionFilters().Add({true, "std::bad_alloc", "", 2, 2, 2, 1});
    // The expected options list exactly what the probe's stored block should differ in from the
    // defaults.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()), OptionsToLines(expected));
}

TEST_F(StoredBlockTools, ShowPrintsTheOptionsStoredInEmitdav) {
    const Result shown = RunCommand(Quote(RDOPTS_PROGRAM) + " show " + Quote(EMITDAV_PROGRAM));
    ASSERT_EQ(shown.status, 0) << shown.output;
    TRurudoModuleOptions expected("", false);
    expected.SetSpareSwitch(1);
    expected.SetTextsLanguage("");
    expected.SetTerminateOperation(1);
    EXPECT_EQ(shown.output, Joined(OptionsToLines(expected)));

    // info prints the block's facts as Key=Value lines, one per line, so each check includes the
    // newline to match a whole line.
    const Result info = RunCommand(Quote(RDOPTS_PROGRAM) + " info " + Quote(EMITDAV_PROGRAM));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Form=RDDATA section\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Version=6006\n"), std::string::npos);
    EXPECT_NE(info.output.find("LeakTrackingFlags=30\nLeakUseExecutableFlags=1\n"),
              std::string::npos);
    EXPECT_NE(info.output.find("EmptyPasswordValid=1\n"), std::string::npos);
    EXPECT_EQ(info.output.find("CompilationTime=unknown"), std::string::npos);
}

TEST_F(StoredBlockTools, DefaultsPrintsTheDefaultOptions) {
    const Result shown = RunCommand(Quote(RDOPTS_PROGRAM) + " defaults");
    ASSERT_EQ(shown.status, 0) << shown.output;
    EXPECT_EQ(shown.output, Joined(OptionsToLines(TRurudoModuleOptions("", false))));
}

TEST_F(StoredBlockTools, SetRewritesTheBlockThatTheProgramThenReads) {
    const std::string probe = Copy(PROBE_PROGRAM, "probe");
    // Inside the single quotes, E\,X reaches rdopts with the backslash. That escapes the comma
    // within the filter's comma-separated fields, and the probe prints it back the same way.
    const Result set =
        RunCommand(Quote(RDOPTS_PROGRAM) + " set " + Quote(probe) +
                   " MailMethod=3 'CustomTexts[0]=Informação' 'SmtpHost=mail, local'" +
                   " 'ExceptionFilters[1]=0,E\\,X,msg,0,1,2,0' LogMaxEntries=0");
    ASSERT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(set.output, "");

    const Result run = RunCommand(Quote(probe));
    ASSERT_EQ(run.status, 0) << run.output;
    // set keeps the compilation time and the texts it was not told to change, such as
    // CustomTexts[3].
    EXPECT_NE(run.output.find("\ncompiled=1706745599\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nMailMethod=3\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nCustomTexts[0]=Informação\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nCustomTexts[3]=Probe\\r\\nfailed\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nSmtpHost=mail, local\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nExceptionFilters[1]=0,E\\,X,msg,0,1,2,0\n"), std::string::npos);
    // A LogMaxEntries of 0 is read back as 1.
    EXPECT_NE(run.output.find("\nLogMaxEntries=1\n"), std::string::npos);

    const Result shown = RunCommand(Quote(RDOPTS_PROGRAM) + " show " + Quote(probe));
    // show prints only the option lines. They match the probe's output from its SenderAddress=
    // line to the end.
    EXPECT_EQ(shown.output, run.output.substr(run.output.find("SenderAddress=")));
}

TEST_F(StoredBlockTools, SetRewritesAnAppendedBlock) {
    const std::string program = (folder_ / "appended").string();
    TRurudoModuleOptions options("", false);
    StoredBlock block;
    block.options = options.SaveToBytes();
    block.hasDebugPart = true;
    block.debugData = "dd";
    std::ofstream(program, std::ios::binary)
        << "not an ELF file, just bytes" << SerializeAppendedStoredBlock(block);

    const Result set =
        RunCommand(Quote(RDOPTS_PROGRAM) + " set " + Quote(program) + " DialogKind=3");
    ASSERT_EQ(set.status, 0) << set.output;
    StoredBlockLocation where;
    const auto read = ReadStoredBlockFromFile(program, false, &where);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(where.form, StoredBlockForm::kAppended);
    // 27 is the length of the text written before the block, so the rewritten block is still
    // appended at the same place.
    EXPECT_EQ(where.offset, 27u);
    // Rewriting the options keeps the block's debug data.
    EXPECT_EQ(read->debugData, "dd");
    TRurudoModuleOptions loaded("", false);
    loaded.LoadFromBytes(read->options, read->version);
    EXPECT_EQ(loaded.DialogKind(), 3);
}

TEST_F(StoredBlockTools, RefusesProgramsWithoutABlockAndBadSettings) {
    const std::string plain = (folder_ / "plain").string();
    std::ofstream(plain) << "plain";
    Result result = RunCommand(Quote(RDOPTS_PROGRAM) + " show " + Quote(plain));
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("has no stored block"), std::string::npos) << result.output;

    result = RunCommand(Quote(RDOPTS_PROGRAM) + " show " + Quote((folder_ / "missing").string()));
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("Cannot open"), std::string::npos) << result.output;

    const std::string probe = Copy(PROBE_PROGRAM, "probe");
    const std::string before = RunCommand(Quote(RDOPTS_PROGRAM) + " show " + Quote(probe)).output;
    result = RunCommand(Quote(RDOPTS_PROGRAM) + " set " + Quote(probe) + " Nonsense=1");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("Unknown option \"Nonsense\""), std::string::npos)
        << result.output;
    result = RunCommand(Quote(RDOPTS_PROGRAM) + " set " + Quote(probe) + " SmtpPort=99999");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("SmtpPort"), std::string::npos) << result.output;
    // Neither failed set may change the block: show prints the same as before either attempt.
    EXPECT_EQ(RunCommand(Quote(RDOPTS_PROGRAM) + " show " + Quote(probe)).output, before);

    result = RunCommand(Quote(RDOPTS_PROGRAM) + " set " + Quote(plain) + " SmtpPort=1");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("has no stored block"), std::string::npos) << result.output;

    result = RunCommand(Quote(RDOPTS_PROGRAM) + " frobnicate");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("usage:"), std::string::npos);
}

TEST_F(StoredBlockTools, TheBuildStepStoresTheProgramsVersionBesideTheBlock) {
    const std::string probe = Copy(PROBE_PROGRAM, "probe");
    const std::string store = Quote(RDSTORE_PROGRAM) + " ";
    // The version is stored beside the block. The probe must still find its block afterwards, now
    // with SpareByte set.
    Result result = RunCommand(store + "--version 2.7.1 " + Quote(probe) + " SpareByte=7");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(StoredModuleVersion(probe), "2.7.1");
    // The block is still the program's, and a later build step replaces the version.
    result = RunCommand(Quote(probe));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("\nSpareByte=7\n"), std::string::npos);
    result = RunCommand(store + Quote("--version=2.8 (beta)") + " " + Quote(probe));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(StoredModuleVersion(probe), "2.8 (beta)");
    // A build without a version of its own passes an empty one: the stored one stays.
    result = RunCommand(store + "--version= " + Quote(probe));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(StoredModuleVersion(probe), "2.8 (beta)");
}

TEST_F(StoredBlockTools, RefusesVersionsThatAreNoLineOfText) {
    const std::string probe = Copy(PROBE_PROGRAM, "probe");
    static const std::string kBadVersions[] = {"two\nlines", "tab\there",
                                               std::string(kMaxModuleVersionLength + 1, '9')};
    for (const std::string& version : kBadVersions) {
        SCOPED_TRACE(version);
        // Each bad version must be refused before anything is written, so the copy still has no
        // stored version.
        const Result result = RunCommand(Quote(RDSTORE_PROGRAM) + " --version " + Quote(version) +
                                         " " + Quote(probe));
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.output.find("printable characters"), std::string::npos) << result.output;
        EXPECT_EQ(StoredModuleVersion(probe), "");
    }
}

TEST_F(StoredBlockTools, AFileWithoutAVersionHasNone) {
    const std::string plain = (folder_ / "plain").string();
    std::ofstream(plain) << "plain";
    // The built probe has a block but no version, the plain file has neither, and the missing file
    // cannot be opened; each gives an empty string.
    const std::string files[] = {PROBE_PROGRAM, plain, (folder_ / "missing").string()};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(StoredModuleVersion(file), "");
    }
}

TEST_F(StoredBlockTools, ABrokenBlockIsReportedAndTheProgramRunsOnDefaults) {
    const std::string probe = Copy(PROBE_PROGRAM, "probe");
    // Replace the section by one of a newer version.
    TRurudoModuleOptions options("", false);
    StoredBlock block;
    block.version = 7000;
    block.options = options.SaveToBytes();
    const std::string section = (folder_ / "section").string();
    std::ofstream(section, std::ios::binary) << SerializeStoredBlockSection(block);
    // objcopy replaces the existing RDDATA section with a block of version 7000, newer than any
    // the reader accepts.
    ASSERT_EQ(
        RunCommand("objcopy --update-section RDDATA=" + Quote(section) + " " + Quote(probe)).status,
        0);

    Result result = RunCommand(Quote(RDOPTS_PROGRAM) + " show " + Quote(probe));
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("newer"), std::string::npos) << result.output;

    result = RunCommand(Quote(probe));
    // The probe exits 1 when no block was found. It still runs, prints the default version and
    // runs on the default options.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("found=0\n"), std::string::npos);
    EXPECT_NE(result.output.find("version=6006\ncompiled="), std::string::npos);
    EXPECT_NE(result.output.find("\nTextsLanguage=English\n"), std::string::npos);

    // rdstore writes a fresh block over it.
    result = RunCommand(Quote(RDSTORE_PROGRAM) + " " + Quote(probe) + " SpareByte=7");
    ASSERT_EQ(result.status, 0) << result.output;
    result = RunCommand(Quote(probe));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("\nSpareByte=7\n"), std::string::npos);
}

}  // namespace
}  // namespace rudevudid::capture
