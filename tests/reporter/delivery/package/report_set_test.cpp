/*
 * Tests how the reporter's files for one report are named, written, listed and packed into an
 * archive. ReportFilePathsFor derives fixed file names inside a temporary folder. WriteReportFiles
 * writes the report copy, plus the last HTML page and the XML copy when the send flags ask for
 * them. BuildReportSet lists the attached files first, then the reporter's own files.
 * PackReportSet lets an event callback edit that list, zips the entries that exist, and leaves the
 * list holding only the archive path. Archives are read back through the archive_tools helpers, so
 * the checks rely on outside readers.
 */
#include "reporter/outputs/package/report_set.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive_tools.h"
#include "reporter/config/options/module_options.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using capture::TRurudoModuleOptions;
using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

class ReportSetTest : public ::testing::Test {
  protected:
    TempFolder temp;
    // Each test changes the attached files, send flags and report-in-body setting on this shared
    // object, which source points at.
    TRurudoModuleOptions options{"/opt/app/emitdav", false};
    // The log's base name decides the copies' names, so emitdav.rdl gives emitdav.rdl and
    // emitdav.xml in the temporary folder.
    ReportFilePaths paths = ReportFilePathsFor("/var/log/app/emitdav.rdl", temp.Path());
    // source keeps a pointer to options, so it is only valid while this fixture lives.
    ReportSetSource source = Source();

    ReportSetSource Source() {
        ReportSetSource result;
        result.options = &options;
        // The report text uses CRLF line breaks, and the copy written from it gets three more.
        result.reportText = "Report\r\nline 2";
        return result;
    }
};

TEST_F(ReportSetTest, FilesOfTheSetLieInTheTemporaryFolder) {
    EXPECT_EQ(paths.reportCopy, temp.Path() + "emitdav.rdl");
    EXPECT_EQ(paths.screenshot, temp.Path() + "Screenshot.png");
    EXPECT_EQ(paths.lastHtmlPage, temp.Path() + "LastHTMLPage.html");
    EXPECT_EQ(paths.xmlCopy, temp.Path() + "emitdav.xml");
    EXPECT_EQ(paths.archive, temp.Path() + "BugReport.zip");
}

TEST(ReportFilePathsFor, WithoutAFolderThereAreNoPaths) {
    // An empty folder yields an empty path for every file, not names relative to the current
    // folder.
    const ReportFilePaths paths = ReportFilePathsFor("/var/log/app/emitdav.rdl", "");
    for (const std::string* path : {&paths.reportCopy, &paths.screenshot, &paths.lastHtmlPage,
                                    &paths.xmlCopy, &paths.archive}) {
        EXPECT_EQ(*path, "");
    }
}

struct BuildCase {
    const char* label;
    const char* attachedFiles;
    uint16_t sendFlags;
    bool reportInBody;
    bool forEmail;
    bool attachScreenshot;
    const char* lastHtmlPage;
    std::vector<std::string> expected;  // names, the reporter's files as "<copy>" and the like
};

TEST_F(ReportSetTest, SetListsAttachedFilesThenTheReportersFilesAsTheirConditionsHold) {
    // Attached names are split at semicolons and trimmed but kept in order, blanks included. The
    // report copy follows unless the report goes into a mail body. The screenshot needs both
    // kSendScreenshot and the user's choice. The last page needs its flag and a non-empty page,
    // and 0xFFFF sets every flag, the XML copy's included.
    const BuildCase cases[] = {
        {"nothing but the report", "", 0, false, true, false, "", {"<copy>"}},
        {"items trimmed, empty item kept until packing",
         "a.txt; ;b.txt",
         0,
         false,
         true,
         false,
         "",
         {"a.txt", "", "b.txt", "<copy>"}},
        {"report in the message body leaves the copy out of mail",
         " /x/a.txt ",
         0,
         true,
         true,
         false,
         "",
         {"/x/a.txt"}},
        {"but not out of the web set", "", 0, true, false, false, "", {"<copy>"}},
        {"screenshot needs the flag and the user's choice",
         "",
         capture::kSendScreenshot,
         false,
         true,
         true,
         "",
         {"<copy>", "<png>"}},
        {"screenshot flag without the user's choice",
         "",
         capture::kSendScreenshot,
         false,
         true,
         false,
         "",
         {"<copy>"}},
        {"user's choice without the flag", "", 0, false, true, true, "", {"<copy>"}},
        {"last page needs a page",
         "",
         capture::kSendLastHtmlPage,
         false,
         true,
         false,
         "",
         {"<copy>"}},
        {"every file",
         "a;b",
         0xFFFF,
         false,
         true,
         true,
         "<html/>",
         {"a", "b", "<copy>", "<png>", "<html>", "<xml>"}},
    };
    // options and source carry over from case to case, so each case sets every field that the set
    // depends on.
    for (const BuildCase& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        options.SetAttachedFiles(testCase.attachedFiles);
        options.SetSendFlags(testCase.sendFlags);
        options.SetReportInMessageBody(testCase.reportInBody);
        source.attachScreenshot = testCase.attachScreenshot;
        source.lastHtmlPage = testCase.lastHtmlPage;
        std::vector<std::string> expected;
        // Placeholders become the matching paths; any other name passes through unchanged.
        for (const std::string& name : testCase.expected) {
            expected.push_back(name == "<copy>"   ? paths.reportCopy
                               : name == "<png>"  ? paths.screenshot
                               : name == "<html>" ? paths.lastHtmlPage
                               : name == "<xml>"  ? paths.xmlCopy
                                                  : name);
        }
        EXPECT_EQ(BuildReportSet(source, paths, testCase.forEmail), expected);
    }
}

TEST_F(ReportSetTest, ReportCopyEndsWithThreeLineBreaksExactlyOnce) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Three CRLFs are appended unless the text already ends with three, so a text ending in one
    // CRLF gets four in all and an empty text becomes exactly three.
    static constexpr Case kCases[] = {
        {"Report", "Report\r\n\r\n\r\n"},
        {"Report\r\n", "Report\r\n\r\n\r\n\r\n"},
        {"Report\r\n\r\n\r\n", "Report\r\n\r\n\r\n"},
        {"", "\r\n\r\n\r\n"},
    };
    for (const Case& testCase : kCases) {
        SCOPED_TRACE(testCase.text);
        source.reportText = testCase.text;
        // Each pass replaces the copy written by the previous one.
        WriteReportFiles(source, paths);
        EXPECT_EQ(ReadAll(paths.reportCopy), testCase.written);
    }
}

TEST_F(ReportSetTest, LastPageAndXmlCopyAreWrittenOnlyWhenAsked) {
    // With no send flags, a page and an XML text that are present still produce no files.
    options.SetSendFlags(0);
    source.lastHtmlPage = "<html>page</html>";
    source.logXml = "<Doc>\r\n</Doc>\r\n";
    WriteReportFiles(source, paths);
    EXPECT_FALSE(Exists(paths.lastHtmlPage));
    EXPECT_FALSE(Exists(paths.xmlCopy));

    options.SetSendFlags(capture::kSendLastHtmlPage | capture::kSendXmlCopy);
    WriteReportFiles(source, paths);
    // Both files are written exactly as given, without the line breaks added to the report copy.
    EXPECT_EQ(ReadAll(paths.lastHtmlPage), source.lastHtmlPage);
    EXPECT_EQ(ReadAll(paths.xmlCopy), source.logXml);
}

TEST_F(ReportSetTest, PackingPutsTheExistingFilesIntoTheArchiveInListOrder) {
    const std::string a = temp.Write("files/a.txt", "first file");
    const std::string b = temp.Write("files/b.log", "second file");
    // The list has b, a blank item, a missing file and a; only the existing files are packed, in
    // list order, followed by the report copy.
    options.SetAttachedFiles(b + "; ;" + temp.Path() + "missing.txt;" + a);
    WriteReportFiles(source, paths);
    std::vector<std::string> set = BuildReportSet(source, paths, true);

    // Packs with an empty password and no event callback; on success the set is replaced by the
    // archive path alone.
    const PackOutcome outcome = PackReportSet(set, paths, "", nullptr);
    EXPECT_TRUE(outcome.archiveWritten);
    EXPECT_TRUE(outcome.notAdded.empty());
    EXPECT_EQ(set, std::vector<std::string>{paths.archive});
    // Entries are stored under their base names, without folders.
    const auto entries = testing::ReadWithPython(paths.archive, "", temp.Path());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "b.log");
    EXPECT_EQ(entries[0].content, "second file");
    EXPECT_EQ(entries[1].name, "a.txt");
    EXPECT_EQ(entries[2].name, "emitdav.rdl");
    // The archived copy is what WriteReportFiles wrote, with its three CRLFs.
    EXPECT_EQ(entries[2].content, "Report\r\nline 2\r\n\r\n\r\n");
}

TEST_F(ReportSetTest, PasswordEncryptsEveryEntry) {
    WriteReportFiles(source, paths);
    std::vector<std::string> set = BuildReportSet(source, paths, false);
    // With forEmail false the set holds only the report copy, and the password applies to it.
    PackReportSet(set, paths, "pw", nullptr);
    const auto entries = testing::ReadWithPython(paths.archive, "pw", temp.Path());
    ASSERT_EQ(entries.size(), 1u);
    // The entry must be marked encrypted and must also pass unzip's test with the same password.
    EXPECT_TRUE(entries[0].encrypted);
    EXPECT_EQ(testing::TestWithUnzip(paths.archive, "pw"), 0);
}

TEST_F(ReportSetTest, AttachedFilesEventMayAddAndRemoveFiles) {
    const std::string added = temp.Write("extra.cfg", "config");
    const std::string dropped = temp.Write("private.txt", "not to be sent");
    options.SetAttachedFiles(dropped);
    WriteReportFiles(source, paths);
    std::vector<std::string> set = BuildReportSet(source, paths, true);
    std::vector<std::string> seen;
    // The callback sees the set as built and edits it in place, and the archive follows the edited
    // list: the dropped file is left out and the added one comes after the copy.
    PackReportSet(set, paths, "", [&](std::vector<std::string>& files) {
        seen = files;
        std::erase(files, dropped);
        files.push_back(added);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{dropped, paths.reportCopy}));
    const auto entries = testing::ReadWithPython(paths.archive, "", temp.Path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "emitdav.rdl");
    EXPECT_EQ(entries[1].name, "extra.cfg");
}

TEST_F(ReportSetTest, FailingEventHandlerDoesNotCostTheReport) {
    WriteReportFiles(source, paths);
    std::vector<std::string> set = BuildReportSet(source, paths, true);
    // The exception does not escape PackReportSet, and packing still produces an archive with the
    // report copy.
    PackReportSet(set, paths, "", [](std::vector<std::string>&) { throw std::runtime_error("x"); });
    EXPECT_EQ(testing::ReadWithPython(paths.archive, "", temp.Path()).size(), 1u);
}

// Nothing left to pack: the list still names the archive, and no archive exists - not even
// one left over from an earlier delivery, which would otherwise go out as this report.
TEST_F(ReportSetTest, EmptySetLeavesTheArchivePathWithoutAnArchive) {
    // An archive left at the archive path from an earlier delivery must be removed rather than
    // sent as this report.
    temp.Write("BugReport.zip", "an earlier report's archive");
    options.SetReportInMessageBody(true);
    // With the report in the body and only a missing attachment, there is nothing to pack.
    options.SetAttachedFiles(temp.Path() + "gone.txt");
    std::vector<std::string> set = BuildReportSet(source, paths, true);
    const PackOutcome outcome = PackReportSet(set, paths, "", nullptr);
    EXPECT_FALSE(outcome.archiveWritten);
    EXPECT_EQ(set, std::vector<std::string>{paths.archive});
    EXPECT_FALSE(Exists(paths.archive));
}

TEST_F(ReportSetTest, UnreadableFileIsReportedAndTheRestPacked) {
    const std::string folderEntry = temp.Path() + "folder.txt";
    std::filesystem::create_directory(folderEntry);
    // A sysfs file that reads back fewer bytes than its reported size, so packing must treat it as
    // unreadable and name it in notAdded.
    const std::string shortRead = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!Exists(shortRead)) {
        GTEST_SKIP() << "no /sys file that reads shorter than its size";
    }
    // A folder where a file is expected is also left out of the archive, yet notAdded names only
    // the short read, so a folder is dropped without being reported.
    options.SetAttachedFiles(shortRead + ";" + folderEntry);
    WriteReportFiles(source, paths);
    std::vector<std::string> set = BuildReportSet(source, paths, true);
    const PackOutcome outcome = PackReportSet(set, paths, "", nullptr);
    EXPECT_TRUE(outcome.archiveWritten);
    EXPECT_EQ(outcome.notAdded, std::vector<std::string>{shortRead});
    const auto entries = testing::ReadWithPython(paths.archive, "", temp.Path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "emitdav.rdl");
}

// The reporter's own files are new files of the user's alone, also where another one of that
// name lay: a link planted there is replaced, never written through.
TEST_F(ReportSetTest, ReportFilesAreNewFilesOfTheUserAlone) {
    options.SetSendFlags(capture::kSendLastHtmlPage | capture::kSendXmlCopy);
    source.lastHtmlPage = "<p/>";
    source.logXml = "<Doc/>";
    const std::string victim = temp.Write("victim/own.txt", "the user's own file");
    // Links planted where the copy and the XML copy will go point at the user's own file.
    std::filesystem::create_symlink(victim, paths.reportCopy);
    std::filesystem::create_symlink(victim, paths.xmlCopy);
    WriteReportFiles(source, paths);
    EXPECT_EQ(ReadAll(victim), "the user's own file");
    for (const std::string& path : {paths.reportCopy, paths.lastHtmlPage, paths.xmlCopy}) {
        SCOPED_TRACE(path);
        const auto status = std::filesystem::symlink_status(path);
        EXPECT_EQ(status.type(), std::filesystem::file_type::regular);
        // Each file must end up regular with mode 0600 alone, whether a link lay at its name or
        // nothing did.
        EXPECT_EQ(status.permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    EXPECT_EQ(ReadAll(paths.reportCopy), "Report\r\nline 2\r\n\r\n\r\n");
}

}  // namespace
}  // namespace rudevudid::delivery
