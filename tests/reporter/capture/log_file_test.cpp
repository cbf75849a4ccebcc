/*
 * Checks TLogFile, which loads a log of reporter entries from disk, keeps only whole entries, adds
 * entries under a limit, reads, finds and sets numbered items, and writes the log back. Each test
 * writes its input into the fixture's TempFolder and opens it with a second constructor argument
 * that, when true, makes FlushLog throw. Writing goes through a temporary file that is renamed
 * over the log. The tests check that this keeps the log's mode, follows only links made by the
 * user or root, leaves no temporary file behind and leaves the old content on failure. Sample logs
 * come from the fixtures folder next to this source.
 */
#include "reporter/handling/log/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reporter/handling/log/log_storage.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

// Finds the fixtures folder through __FILE__, so the source tree must be present where the tests
// run.
std::string Fixture(const std::string& name) {
    return ReadAll((std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string());
}

// A small report of the form the reporter writes: a general section and a call-stack table.
std::string Report(const std::string& id, const std::string& count = "1") {
    // Every report ends with its bottom border and one line end; the tests join two reports with
    // three more line ends, as the reporter writes them.
    return "RudevuDid 6.0.6\r\n"
           "\r\n"
           "Exception:\r\n"
           "-------------\r\n"
           "  2.7 ID   : " +
           id +
           "\r\n"
           "  2.8 Count: " +
           count +
           "\r\n"
           "\r\n"
           "Call Stack Information:\r\n"
           "-----\r\n"
           "|A|B|\r\n"
           "-----\r\n";
}

// Gives each test its own TempFolder; Write returns the full path of the file it wrote, which is
// then passed to TLogFile.
class LogFileTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& content) {
        return folder.Write(name, content);
    }
    TempFolder folder;
};

// Each fixture differs from two_entries.rdl in its line ends or in junk between entries. Each must
// load as the same two entries, byte for byte, so loading turns every line end into CRLF and drops
// what lies between entries.
TEST_F(LogFileTest, LoadsEveryEntryWhateverTheLineEnds) {
    static constexpr const char* kFixtures[] = {"two_entries.rdl", "lf_line_ends.rdl",
                                                "cr_line_ends.rdl", "garbage_between.rdl"};
    const TLogFile reference(Write("reference.rdl", Fixture("two_entries.rdl")), true);
    ASSERT_EQ(reference.EntryCount(), 2);
    for (const char* fixture : kFixtures) {
        SCOPED_TRACE(fixture);
        const TLogFile log(Write(fixture, Fixture(fixture)), true);
        ASSERT_EQ(log.EntryCount(), 2);
        EXPECT_EQ(log.EntryText(0), reference.EntryText(0));
        EXPECT_EQ(log.EntryText(1), reference.EntryText(1));
        EXPECT_EQ(log.EntryVersion(1), "6.0.6");
        EXPECT_EQ(log.GetEntryItem("2.7", 1), "5E6F7A8B");
    }
}

// Each case gives file content and the number of whole entries expected. The loader counts whole
// entries and skips the rest without throwing.
TEST_F(LogFileTest, DropsWhatIsNotAnEntry) {
    struct Case {
        const char* name;
        std::string content;
        int entries;
    };
    const Case cases[] = {
        {"missing", "", 0},
        {"empty", "", 0},
        {"short", "|-\r\n|", 0},
        {"no_border", Fixture("no_border.rdl"), 0},
        {"truncated", Fixture("truncated.rdl"), 1},
        {"nul_bytes", Fixture("nul_bytes.rdl"), 1},
        {"leading_empty_lines", "\r\n\r\n\r\n\r\n\r\n" + Fixture("two_entries.rdl"), 2},
        {"binary", std::string("\0\r\n-\r\n|\xff\xfe\r", 10), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "missing" case is never written, so its path names no file and must load as zero
        // entries; its empty content is not used.
        const std::string path = std::string(c.name) == "missing"
                                     ? folder.Path() + "missing.rdl"
                                     : Write(std::string(c.name) + ".rdl", c.content);
        const TLogFile log(path, true);
        EXPECT_EQ(log.EntryCount(), c.entries);
        // A kept entry always ends with its last line's CRLF followed by two empty lines, whatever
        // the file had after it.
        for (int index = 0; index < log.EntryCount(); ++index) {
            EXPECT_TRUE(log.EntryText(index).ends_with("\r\n\r\n\r\n"));
        }
    }
}

// A log edited by hand may end its last entry with fewer empty lines than the reporter writes;
// the entry is whole as long as its last line is.
TEST_F(LogFileTest, KeepsALastEntryWhateverEmptyLinesFollowIt) {
    // Every ending below keeps the second entry. Its text is always rebuilt as the report plus two
    // empty lines, so a bare CR or LF ending is treated as a line end too.
    struct Case {
        const char* name;
        const char* ending;
        int entries;
    };
    static constexpr Case kCases[] = {
        {"line end only", "", 2},
        {"one empty line", "\r\n", 2},
        {"two empty lines", "\r\n\r\n", 2},
        {"two empty lines, LF", "\n\n", 2},
        {"two empty lines, CR", "\r\r", 2},
        {"three empty lines", "\r\n\r\n\r\n", 2},
        {"five empty lines", "\r\n\r\n\r\n\r\n\r\n", 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string content = Report("0A0A") + "\r\n\r\n\r\n" + Report("0B0B") + c.ending;
        const TLogFile log(Write("ending.rdl", content), true);
        ASSERT_EQ(log.EntryCount(), c.entries);
        EXPECT_EQ(log.GetEntryItem("2.7", 1), "0B0B");
        EXPECT_EQ(log.EntryText(1), Report("0B0B") + "\r\n\r\n");
    }
    // A last line cut off before its line end is not a whole entry.
    std::string cut = Report("0A0A") + "\r\n\r\n\r\n" + Report("0B0B");
    // Dropping the last two bytes removes the CRLF after the closing "-----". The second entry
    // then has an unfinished last line, and only the first entry loads.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(TLogFile(Write("cut.rdl", cut), true).EntryCount(), 1);
}

// The limit counts entries after the new one is added. With 32 stored and a limit of 32, the
// oldest (ID0) goes, so index 0 becomes ID1 and index 31 is NEW. A negative limit keeps
// everything.
TEST_F(LogFileTest, AddEntryKeepsAtMostTheLimit) {
    TLogFile log(folder.Path() + "limit.rdl", false);
    for (int i = 0; i < 32; ++i) {
        log.AddEntry(Report("ID" + std::to_string(i)), 32);
    }
    ASSERT_EQ(log.EntryCount(), 32);
    log.AddEntry(Report("NEW"), 32);
    EXPECT_EQ(log.EntryCount(), 32);
    EXPECT_EQ(log.GetEntryItem("2.7", 0), "ID1");
    EXPECT_EQ(log.GetEntryItem("2.7", 31), "NEW");

    log.AddEntry(Report("UNLIMITED"), -1);
    EXPECT_EQ(log.EntryCount(), 33);
    log.AddEntry(Report("ONLY"), 0);  // a limit of 0 keeps the new entry
    EXPECT_EQ(log.EntryCount(), 1);
    EXPECT_EQ(log.GetEntryItem("2.7", 0), "ONLY");
}

// The file holds each entry followed by three empty lines: after B's "-----" come four CRLFs,
// never five. Loading and flushing again gives the same bytes each time.
TEST_F(LogFileTest, FlushedLogReadsBackTheSame) {
    const std::string path = folder.Path() + "round.rdl";
    {
        TLogFile log(path, false);
        log.AddEntry(Report("A"), 32);
        log.AddEntry(Report("B"), 32);
        log.FlushLog();
    }
    const std::string written = ReadAll(path);
    EXPECT_TRUE(written.ends_with("-----\r\n\r\n\r\n\r\n"));
    EXPECT_FALSE(written.ends_with("\r\n\r\n\r\n\r\n\r\n"));
    TLogFile log(path, false);
    ASSERT_EQ(log.EntryCount(), 2);
    EXPECT_EQ(log.GetEntryItem("2.7", 1), "B");
    EXPECT_EQ(log.EntryVersion(0), "6.0.6");
    // Loaded entries end right after their last line; writing them again changes nothing.
    log.FlushLog();
    const std::string rewritten = ReadAll(path);
    EXPECT_EQ(rewritten, Report("A") + "\r\n\r\n\r\n" + Report("B") + "\r\n\r\n\r\n");
    TLogFile(path, false).FlushLog();
    EXPECT_EQ(ReadAll(path), rewritten);
}

// Text without a bordered table loads as no entries. Saving replaces the whole file with the added
// entry, so the stray text is lost.
TEST_F(LogFileTest, AShortOrBorderlessFileIsReplacedOnTheNextSave) {
    const std::string path = Write("stray.rdl", "stray text\r\n\r\n\r\n\r\nmore\r\n");
    TLogFile log(path, false);
    EXPECT_EQ(log.EntryCount(), 0);
    log.AddEntry(Report("A"), 32);
    log.FlushLog();
    EXPECT_EQ(ReadAll(path), Report("A") + "\r\n\r\n\r\n");
}

// Changing one item's value rewrites only that value: the flushed file equals the fixture with one
// digit changed, and the next item (2.9) is still intact.
TEST_F(LogFileTest, CountsADuplicateWithoutTouchingAnythingElse) {
    const std::string path = Write("count.rdl", Fixture("two_entries.rdl"));
    TLogFile log(path, false);
    const int found = log.FindEntry({"2.7"}, {"1A2B3C4D"});
    ASSERT_EQ(found, 0);
    const std::string count = log.GetEntryItem("2.8", found);
    EXPECT_EQ(count, "3");
    const std::string before = log.EntryText(0);
    ASSERT_TRUE(log.SetEntryItem("2.8", "4", found, "Count"));
    log.FlushLog();

    std::string expected = Fixture("two_entries.rdl");
    // 16 is the length of "  2.8 Count  : 3", so exactly that line is replaced.
    expected.replace(expected.find("  2.8 Count  : 3"), 16, "  2.8 Count  : 4");
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_EQ(TLogFile(path, true).GetEntryItem("2.9", 0), "New");
}

// Entry 1 has no item 2.8. Setting it adds a line after the group's last line (2.10), not in
// number order. The label is padded to the group's widest label, so "Count  :" lines up with
// "Status :".
TEST_F(LogFileTest, AMissingCountIsInsertedAlignedAtTheEndOfItsGroup) {
    TLogFile log(Write("insert.rdl", Fixture("two_entries.rdl")), false);
    ASSERT_EQ(log.GetEntryItem("2.8", 1), "");
    ASSERT_TRUE(log.SetEntryItem("2.8", "2", 1, "Count"));
    const std::string entry = log.EntryText(1);
    EXPECT_NE(entry.find("  2.9 Status : New\r\n"
                         "  2.10 Note  : \r\n"
                         "  2.8 Count  : 2\r\n"
                         "\r\n"
                         "Call Stack Information:"),
              std::string::npos)
        << entry;
    EXPECT_EQ(log.GetEntryItem("2.8", 1), "2");
    EXPECT_EQ(log.FindEntry({"2.8"}, {"2"}), 1);

    EXPECT_FALSE(log.SetEntryItem("9.1", "x", 1, "Nothing"));  // no group 9
    EXPECT_FALSE(log.SetEntryItem("29", "x", 1, "Nothing"));   // not an item number
    EXPECT_FALSE(log.SetEntryItem("2.8", "x", 2, "Count"));    // no entry 2
    EXPECT_EQ(log.EntryText(1), entry);
}

// Item 2.6 of entry 0 spans lines, with an empty line in between. An item that is present but
// empty (2.10), an item that is absent (2.3) and an entry that does not exist (5) all read back as
// "".
TEST_F(LogFileTest, MultiLineValuesReadBackAndAreFound) {
    TLogFile log(Write("multi.rdl", Fixture("two_entries.rdl")), false);
    EXPECT_EQ(log.GetEntryItem("2.6", 0), "Cannot print: the printer is off\r\n\r\nsecond line");
    EXPECT_EQ(log.GetEntryItem("2.10", 0), "");
    EXPECT_EQ(log.GetEntryItem("2.3", 0), "");
    EXPECT_EQ(log.GetEntryItem("2.7", 5), "");
    // The search value uses LF alone yet matches the stored CRLF text, so line ends are compared
    // in one form. Matching only the first line is not a match.
    EXPECT_EQ(log.FindEntry({"2.6"}, {"Cannot print: the printer is off\n\nsecond line"}), 0);
    EXPECT_EQ(log.FindEntry({"2.6"}, {"Cannot print: the printer is off"}), -1);
    // Two pairs that cannot both hold on one entry still find entry 0, so one matching pair is
    // enough.
    EXPECT_EQ(log.FindEntry({"2.7", "2.7"}, {"nothing", "1A2B3C4D"}), 0);
    EXPECT_EQ(log.FindEntry({"2.5"}, {"std::runtime_error"}), 1);  // the newest match

    const std::string value = "a: b\r\n\r\nc";
    // A value is written in its escaped form: ": " becomes ":_", an empty line becomes ".", and
    // later lines are indented to the value column. It still reads back exactly as given.
    ASSERT_TRUE(log.SetEntryItem("2.6", value, 0, "Message"));
    EXPECT_EQ(log.GetEntryItem("2.6", 0), value);
    EXPECT_EQ(log.GetEntryItem("2.7", 0), "1A2B3C4D");
    EXPECT_NE(log.EntryText(0).find("  2.6 Message: a:_b\r\n"
                                    "               .\r\n"
                                    "               c\r\n"
                                    "  2.7 ID"),
              std::string::npos);
}

// A log opened with true throws on FlushLog and leaves the file unchanged. An empty path also
// throws.
TEST_F(LogFileTest, FailuresAreReportedAndLeaveNothingBehind) {
    const std::string path = Write("kept.rdl", Fixture("two_entries.rdl"));
    TLogFile readOnly(path, true);
    readOnly.AddEntry(Report("X"), 32);
    EXPECT_THROW(readOnly.FlushLog(), LogFileError);
    EXPECT_EQ(ReadAll(path), Fixture("two_entries.rdl"));
    EXPECT_THROW(TLogFile("", false).FlushLog(), LogFileError);

    // A missing folder is made; a file in the way of the folder is an error.
    TLogFile newFolder(folder.Path() + "new/folder/log.rdl", false);
    newFolder.AddEntry(Report("X"), 32);
    newFolder.FlushLog();
    EXPECT_EQ(TLogFile(folder.Path() + "new/folder/log.rdl", true).EntryCount(), 1);
    // The path puts an existing regular file where a folder is needed, so the file cannot be
    // created and the error text starts with the full target path.
    TLogFile blocked(path + "/log.rdl", false);
    blocked.AddEntry(Report("X"), 32);
    try {
        blocked.FlushLog();
        ADD_FAILURE() << "no error";
    } catch (const LogFileError& error) {
        EXPECT_TRUE(
            std::string(error.what()).starts_with("Cannot create file \"" + path + "/log.rdl\"."))
            << error.what();
    }

    // The log turned into a folder meanwhile: the rename fails and the temporary file goes.
    TLogFile replaced(Write("replaced/log.rdl", Fixture("two_entries.rdl")), false);
    // The log is removed after loading and a folder is made in its place. The rename then fails,
    // and the folder must hold only that new folder, with no temporary file.
    std::filesystem::remove(folder.Path() + "replaced/log.rdl");
    Write("replaced/log.rdl/inside", "x");
    EXPECT_THROW(replaced.FlushLog(), LogFileError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() + "replaced"),
                            std::filesystem::directory_iterator()),
              1);

    EXPECT_THROW(TLogFile(folder.Path(), true), LogFileError);  // a folder cannot be read
}

// The log is set to 0640 before the rewrite. The replacement file must get the same mode bits, and
// no temporary file may be left beside it.
TEST_F(LogFileTest, FlushKeepsThePermissionsOfTheLog) {
    const std::string path = Write("mode.rdl", Fixture("two_entries.rdl"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    TLogFile log(path, false);
    log.AddEntry(Report("A"), 32);
    log.FlushLog();
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left behind
}

// A log reached through a symbolic link is rewritten where it lies when the user (or root) made
// the link; a link that another user planted is refused, and so is a link chain that passes
// through one. What the refused link points to stays as it was.
TEST_F(LogFileTest, TheRewriteFollowsOnlyLinksOfTheUserOrRoot) {
    // Changing a link's owner to another uid, or to root, needs the right to change owners;
    // without it the ASSERT on lchown stops the test.
    constexpr uid_t kOtherUser = 4321;
    struct Case {
        const char* label;
        std::vector<uid_t> linkOwners;  // from the log's path towards the file
        bool relative;
        bool followed;
    };
    const Case cases[] = {
        {"the user's link", {::geteuid()}, false, true},
        {"root's link, relative", {0}, true, true},
        {"a chain of the user's links", {::geteuid(), 0}, false, true},
        {"another user's link", {kOtherUser}, false, false},
        {"a chain passing through another user's link", {::geteuid(), kOtherUser}, true, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        TempFolder temp;
        const std::string file = temp.Write("real/log.rdl", Fixture("two_entries.rdl"));
        std::string next = file;
        // The chain is built backwards from the real file: link i points to the path built just
        // before it. For two owners, link1 points to the file and link0 to link1, so linkOwners[0]
        // owns the link the log is opened through.
        for (std::size_t i = testCase.linkOwners.size(); i-- > 0;) {
            const std::string link = temp.Path() + "link" + std::to_string(i) + ".rdl";
            // A relative target is made relative to the temp folder, which is also the folder that
            // holds the link, so it resolves from the link's place.
            std::filesystem::create_symlink(
                testCase.relative
                    ? std::filesystem::path(next).lexically_relative(temp.Path()).string()
                    : next,
                link);
            ASSERT_EQ(::lchown(link.c_str(), testCase.linkOwners[i], testCase.linkOwners[i]), 0);
            next = link;
        }
        const std::string logPath = next;
        TLogFile log(logPath, false);
        log.AddEntry(Report("NEW"), 32);
        if (testCase.followed) {
            log.FlushLog();
            // Following the link means the real file gets the new entry next to its two old ones.
            EXPECT_EQ(TLogFile(file, true).EntryCount(), 3);
        } else {
            try {
                log.FlushLog();
                ADD_FAILURE() << "written through the link";
            } catch (const LogFileError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "Cannot create file \"" + logPath + "\". Permission denied");
            }
            EXPECT_EQ(ReadAll(file), Fixture("two_entries.rdl"));
        }
        // In both outcomes the link itself stays a link; it is never replaced by a regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(logPath));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path() + "real"),
                                std::filesystem::directory_iterator()),
                  1);  // no temporary file left behind
    }
}

// A FIFO in the log's place is neither waited on nor replaced.
TEST_F(LogFileTest, AFifoInTheLogsPlaceIsRefusedWithoutWaiting) {
    // Opening a FIFO for reading would block until a writer came. Both the constructor and
    // ReplaceLogContent must throw instead, and the FIFO must still be there afterwards.
    const std::string path = folder.Path() + "fifo.rdl";
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    EXPECT_THROW(TLogFile(path, false), LogFileError);
    EXPECT_THROW(ReplaceLogContent(path, Report("X")), LogFileError);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace rudevudid::capture
