#include "reporter/outputs/package/zip_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "archive_tools.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

// Text that compresses like a report, with enough variation to be no trivial stream.
std::string ReportLikeText(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 100);
    while (text.size() < size) {
        text += "0x" + std::to_string(random()) + " rudevudid::Module::Procedure line " +
                std::to_string(random() % 5000) + "\r\n";
    }
    text.resize(size);
    return text;
}

std::string BinaryBytes(size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

void SetModified(const std::string& path, std::time_t when) {
    const std::filesystem::file_time_type stamp =
        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when));
    std::filesystem::last_write_time(path, stamp);
}

class ZipWriterTest : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string archive = folder.Path() + "BugReport.zip";

    std::vector<std::string> SampleFiles() {
        const std::vector<std::string> files{
            folder.Write("in/Report.rdl", ReportLikeText(20000, 1)),
            folder.Write("in/Screenshot.png", BinaryBytes(5000)),
            folder.Write("in/empty.txt", ""),
            folder.Write("in/Relatório é.xml", "<Doc/>\r\n"),
        };
        // Different times, one on an odd second: DOS times count in two-second steps.
        SetModified(files[0], 1706745599);  // 2024-01-31 23:59:59 UTC
        SetModified(files[1], 1000000000);
        SetModified(files[2], 1600000001);
        return files;
    }
};

struct PasswordCase {
    const char* label;
    const char* password;
};

constexpr PasswordCase kPasswordCases[] = {
    {"no password", ""},
    {"password", "s3cret"},
    {"password with blanks and symbols", "pass word;\"%"},
};

// The archive opens with Debian's unzip and Python's zipfile and holds every file byte for
// byte, deflated, dated with the file's local last-write time, encrypted exactly when a
// password is given.
TEST_F(ZipWriterTest, ArchiveOpensWithUnzipAndPythonWithEveryEntryIntact) {
    const std::vector<std::string> files = SampleFiles();
    for (const PasswordCase& testCase : kPasswordCases) {
        SCOPED_TRACE(testCase.label);
        {
            TZipWriter writer(archive, testCase.password);
            ASSERT_TRUE(writer.IsOpen());
            for (const std::string& file : files) {
                EXPECT_TRUE(writer.Add(file, std::filesystem::path(file).filename()));
            }
        }
        EXPECT_EQ(testing::TestWithUnzip(archive, testCase.password), 0);

        const std::string extracted = folder.Path() + "unzip/";
        std::filesystem::remove_all(extracted);
        ASSERT_EQ(testing::ExtractWithUnzip(archive, testCase.password, extracted), 0);
        for (const std::string& file : files) {
            EXPECT_EQ(ReadAll(extracted + std::filesystem::path(file).filename().string()),
                      ReadAll(file))
                << file;
        }

        const auto entries = testing::ReadWithPython(archive, testCase.password, folder.Path());
        ASSERT_EQ(entries.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i]);
            EXPECT_EQ(entries[i].name, std::filesystem::path(files[i]).filename().string());
            EXPECT_EQ(entries[i].content, ReadAll(files[i]));
            EXPECT_EQ(entries[i].time, testing::LocalDosTime(files[i]));
            EXPECT_EQ(entries[i].method, 8);
            EXPECT_EQ(entries[i].encrypted, testCase.password[0] != '\0');
        }
    }
}

TEST_F(ZipWriterTest, WrongPasswordDoesNotOpenAnEncryptedArchive) {
    const std::string file = folder.Write("a.txt", ReportLikeText(3000, 2));
    {
        TZipWriter writer(archive, "right");
        ASSERT_TRUE(writer.Add(file, "a.txt"));
    }
    EXPECT_NE(testing::TestWithUnzip(archive, "wrong"), 0);
    EXPECT_EQ(testing::TestWithUnzip(archive, "right"), 0);
}

TEST_F(ZipWriterTest, AnOlderArchiveIsReplacedNotAppendedTo) {
    const std::string older = folder.Write("old.txt", "old");
    const std::string newer = folder.Write("new.txt", "new");
    {
        TZipWriter writer(archive, "");
        ASSERT_TRUE(writer.Add(older, "old.txt"));
    }
    {
        TZipWriter writer(archive, "");
        ASSERT_TRUE(writer.Add(newer, "new.txt"));
    }
    const auto entries = testing::ReadWithPython(archive, "", folder.Path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "new.txt");
}

// A file that cannot be read whole is left out and reported; the other entries are written.
TEST_F(ZipWriterTest, UnreadableFilesAreLeftOutAndTheOthersStillWritten) {
    const std::string good = folder.Write("good.txt", "good data");
    const std::string missing = folder.Path() + "missing.txt";
    const std::string directory = folder.Path() + "a-folder";
    std::filesystem::create_directory(directory);
    // A FIFO is never waited on: no writer would ever come.
    const std::string fifo = folder.Path() + "a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> unreadable{missing, directory, fifo};
    if (::geteuid() != 0) {
        const std::string locked = folder.Write("locked.txt", "secret");
        ::chmod(locked.c_str(), 0);
        unreadable.push_back(locked);
    }
    // Files of /sys state a size of a page and read shorter: a short read.
    const std::string shortRead = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat info {};
    if (::stat(shortRead.c_str(), &info) == 0 && info.st_size > 0 &&
        ReadAll(shortRead).size() < static_cast<size_t>(info.st_size)) {
        unreadable.push_back(shortRead);
    }
    {
        TZipWriter writer(archive, "");
        for (const std::string& file : unreadable) {
            EXPECT_FALSE(writer.Add(file, "x")) << file;
        }
        EXPECT_TRUE(writer.Add(good, "good.txt"));
    }
    EXPECT_EQ(testing::TestWithUnzip(archive, ""), 0);
    const auto entries = testing::ReadWithPython(archive, "", folder.Path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].content, "good data");
}

// Whatever had the archive's name is replaced by a new archive of the user's alone: nothing is
// written through a link, and a FIFO there holds nothing up.
TEST_F(ZipWriterTest, TheArchiveIsANewFileWhateverHadItsName) {
    const std::string file = folder.Write("a.txt", "a");
    const std::string own = folder.Write("own.txt", "the user's own file");
    struct Case {
        const char* label;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"a link to a file of the user's", [&] { std::filesystem::create_symlink(own, archive); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(archive.c_str(), 0666), 0); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        std::filesystem::remove(archive);
        testCase.plant();
        {
            TZipWriter writer(archive, "");
            ASSERT_TRUE(writer.Add(file, "a.txt"));
        }
        EXPECT_EQ(ReadAll(own), "the user's own file");
        const auto status = std::filesystem::symlink_status(archive);
        EXPECT_EQ(status.type(), std::filesystem::file_type::regular);
        EXPECT_EQ(status.permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(testing::TestWithUnzip(archive, ""), 0);
    }
}

TEST_F(ZipWriterTest, ArchiveInAFolderThatCannotBeCreatedFailsEveryAdd) {
    const std::string file = folder.Write("a.txt", "a");
    TZipWriter writer(folder.Path() + "no/such/folder/BugReport.zip", "");
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.Add(file, "a.txt"));
    EXPECT_FALSE(writer.Close());
}

// A 50 MB report packs and unpacks intact with and without a password.
TEST_F(ZipWriterTest, FiftyMegabyteReportPacksIntact) {
    const std::string report = folder.Write("Big.rdl", ReportLikeText(50u << 20, 3));
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(password);
        {
            TZipWriter writer(archive, password);
            ASSERT_TRUE(writer.Add(report, "Big.rdl"));
        }
        EXPECT_LT(std::filesystem::file_size(archive), 50u << 20);
        const auto entries = testing::ReadWithPython(archive, password, folder.Path());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].content == ReadAll(report));
        EXPECT_EQ(testing::TestWithUnzip(archive, password), 0);
    }
}

// Every entry is marked as made on Unix, a regular file of mode 0644, so that readers keep its
// name's bytes and unpack a readable file. A UTF-8 name says so; a name of other bytes does not
// claim to be UTF-8, which would make readers refuse the whole archive, and still comes out
// byte for byte.
TEST_F(ZipWriterTest, EntriesKeepTheirNamesBytesAndTheirUnixMode) {
    struct Case {
        const char* name;
        const char* pythonName;  // as Python decodes it: UTF-8 with the flag, else code page 437
        bool utf8Flag;
    };
    static constexpr Case kCases[] = {
        {"Report.rdl", "Report.rdl", false},
        {"Relatório é.xml", "Relatório é.xml", true},
        {"caf\xE9.txt", "caf\xCE\x98.txt", false},
        {"\xF0\x9F\x93\x84 page.txt", "\xF0\x9F\x93\x84 page.txt", true},
        // An overlong '/': no UTF-8 to a reader, which must not refuse the archive for it.
        {"over\xC0\xAFlong.txt", "over\xE2\x94\x94\xC2\xBBlong.txt", false},
    };
    const std::string file = folder.Write("content.txt", "content");
    {
        TZipWriter writer(archive, "");
        for (const Case& testCase : kCases) {
            ASSERT_TRUE(writer.Add(file, testCase.name)) << testCase.name;
        }
    }
    const auto entries = testing::ListWithPython(archive, "", folder.Path());
    ASSERT_EQ(entries.size(), std::size(kCases));
    const std::string extracted = folder.Path() + "unzip/";
    ASSERT_EQ(testing::ExtractWithUnzip(archive, "", extracted), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(entries[i].name, kCases[i].pythonName);
        EXPECT_EQ((entries[i].flags & 0x800) != 0, kCases[i].utf8Flag);
        EXPECT_EQ(entries[i].madeOn, 3);
        EXPECT_EQ(entries[i].mode, 0100644u);
        EXPECT_EQ(ReadAll(extracted + kCases[i].name), "content");
    }
}

// Entry names are names of files without folders: whatever an application lists, nothing of
// the archive unpacks outside the receiver's folder, on Linux or on Windows.
TEST_F(ZipWriterTest, HostileNamesStayInsideTheReceiversFolder) {
    struct Case {
        const char* given;
        const char* stored;
    };
    static constexpr Case kCases[] = {
        {"../../escape.txt", "escape.txt"},
        {"/etc/cron.d/planted", "planted"},
        {"..\\..\\evil.bat", ".._.._evil.bat"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"folder/", "_"},
    };
    const std::string file = folder.Write("content.txt", "content");
    const std::string receiver = folder.Path() + "a/b/receiver/";
    for (const Case& testCase : kCases) {
        SCOPED_TRACE(testCase.given);
        {
            TZipWriter writer(archive, "");
            ASSERT_TRUE(writer.Add(file, testCase.given));
        }
        const auto entries = testing::ListWithPython(archive, "", folder.Path());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, testCase.stored);
        std::filesystem::remove_all(folder.Path() + "a");
        std::filesystem::create_directories(receiver);
        EXPECT_EQ(testing::ExtractWithUnzip(archive, "", receiver), 0);
        EXPECT_EQ(ReadAll(receiver + testCase.stored), "content");
        size_t files = 0;
        for (const auto& item :
             std::filesystem::recursive_directory_iterator(folder.Path() + "a")) {
            files += item.is_regular_file();
        }
        EXPECT_EQ(files, 1u);
    }

    // A name longer than the format's 65535 bytes is refused; the archive stays whole.
    {
        TZipWriter writer(archive, "");
        EXPECT_FALSE(writer.Add(file, std::string(70000, 'n')));
        EXPECT_TRUE(writer.Add(file, "after.txt"));
        EXPECT_TRUE(writer.Close());
    }
    const auto entries = testing::ReadWithPython(archive, "", folder.Path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "after.txt");
}

// The DOS form of an entry's time holds the years 1980 to 2107; a file dated outside them
// gets the nearest moment it holds, not a date that readers cannot show.
TEST_F(ZipWriterTest, DatesOutsideTheDosYearsGetTheNearestOneTheyHold) {
    struct Case {
        const char* label;
        std::time_t modified;
        const char* stored;
    };
    static constexpr Case kCases[] = {
        {"1970", 0, "1980-01-01 00:00:00"},
        {"1979", 307584000, "1980-01-01 00:00:00"},   // 1979-10-01
        {"2200", 7258118400, "2107-12-31 23:59:58"},  // 2200-01-01
    };
    for (const Case& testCase : kCases) {
        SCOPED_TRACE(testCase.label);
        const std::string file = folder.Write("dated.txt", "dated");
        SetModified(file, testCase.modified);
        {
            TZipWriter writer(archive, "");
            ASSERT_TRUE(writer.Add(file, "dated.txt"));
        }
        EXPECT_EQ(testing::TestWithUnzip(archive, ""), 0);
        const auto entries = testing::ListWithPython(archive, "", folder.Path());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].time, testCase.stored);
    }
}

// A file of 4 GiB and more (a log that grew for years) needs the format's 64-bit sizes; so
// does one of 4 GiB less one byte, whose size is the value that sends readers to them. The
// file is sparse: zeros but for its last bytes, which the CRC must cover. Read by unzip and
// Python with the password, beside a small entry after it.
TEST_F(ZipWriterTest, EntriesOfFourGibibytesAndMoreUseSixtyFourBitSizes) {
    constexpr uint64_t kSize = 0xFFFFFFFF;
    const std::string big = folder.Path() + "Huge.rdl";
    {
        std::ofstream(big).close();
        std::filesystem::resize_file(big, kSize - 4);
        std::ofstream(big, std::ios::app) << "tail";
    }
    ASSERT_EQ(std::filesystem::file_size(big), kSize);
    const std::string small = folder.Write("small.txt", ReportLikeText(3000, 4));
    {
        TZipWriter writer(archive, "pw");
        ASSERT_TRUE(writer.Add(big, "Huge.rdl"));
        ASSERT_TRUE(writer.Add(small, "small.txt"));
        ASSERT_TRUE(writer.Close());
    }
    EXPECT_EQ(testing::TestWithUnzip(archive, "pw"), 0);
    const auto entries = testing::ListWithPython(archive, "pw", folder.Path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Huge.rdl");
    EXPECT_EQ(entries[0].size, kSize);
    EXPECT_TRUE(entries[0].encrypted);
    EXPECT_EQ(entries[1].name, "small.txt");
    EXPECT_EQ(entries[1].size, 3000u);
}

// 65535 entries and more need the format's 64-bit end record.
TEST_F(ZipWriterTest, ArchivesOfSixtyFiveThousandEntriesAndMoreUseTheSixtyFourBitEnd) {
    constexpr size_t kEntries = 0x10000 + 1;
    const std::string file = folder.Write("small.txt", "small");
    {
        TZipWriter writer(archive, "");
        for (size_t i = 0; i < kEntries; ++i) {
            ASSERT_TRUE(writer.Add(file, std::to_string(i) + ".txt"));
        }
        ASSERT_TRUE(writer.Close());
    }
    EXPECT_EQ(testing::TestWithUnzip(archive, ""), 0);
    const auto entries = testing::ListWithPython(archive, "", folder.Path());
    ASSERT_EQ(entries.size(), kEntries);
    EXPECT_EQ(entries.back().name, std::to_string(kEntries - 1) + ".txt");
}

}  // namespace
}  // namespace rudevudid::delivery
