/*
 * Tests that a stored block round-trips through the RDDATA section format and through a form
 * appended to the end of a file, across several older versions. Blocks are built in memory by
 * SampleBlock, serialized, then parsed back, checking both fields and raw byte offsets. The zlib
 * helpers are checked for size limits, truncation and trailing data. A fixture copies the running
 * test program and adds the section with objcopy. Those copies are used to check ELF lookup and
 * what LoadStoredOptions does to the options when a block is good, broken or absent.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "reporter/capture/old_options_streams.h"
#include "reporter/config/options/errors.h"
#include "reporter/config/options/module_options.h"
#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/byte_io.h"
#include "reporter/config/storage/elf_section.h"
#include "reporter/config/storage/stored_block.h"
#include "reporter/config/storage/zlib_data.h"

namespace rudevudid::capture {
namespace {

namespace fs = std::filesystem;

// Changes several options so that options loaded back from a block can be told apart from fresh
// defaults. It returns the same object so the call can be passed straight into SampleBlock.
TRurudoModuleOptions& Changed(TRurudoModuleOptions& options) {
    options.SetSpareSwitch(1);
    options.SetTextsLanguage("");
    options.SetMailMethod(2);
    options.ExceptionFilters().Add({true, "std::bad_alloc", "Out of memory", 0, 2, 2, 1});
    return options;
}

// Sets every field of a current-version block. The two routines make an 18-byte table, and the
// check word belongs to the empty password.
StoredBlock SampleBlock(const TRurudoModuleOptions& options) {
    StoredBlock block;
    block.version = kOptionsVersion;
    block.compilationTime = DayCountFromUnixTime(1706745599);  // 2024-01-31 23:59:59 UTC
    block.leakTrackingFlags = 0x1E;
    block.leakUseExecutableFlags = 1;
    block.routines = {{0, 0x1234, 40}, {11, 0x2000, 16}};
    block.options = options.SaveToBytes();
    block.hasDebugPart = true;
    block.checkWord = ProtectedCheckWord("");
    block.debugData = "debug data";
    return block;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder of its own for each test.
class StoredBlockFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep concurrent runs and separate tests from sharing,
        // or deleting, each other's files.
        folder_ = fs::temp_directory_path() /
                  ("rd_block_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // A copy of this test program with the section added by objcopy, as the build step does.
    std::string ProgramWithSection(const std::string& section) {
        const std::string program = Path("program");
        // Uses a copy so the running test binary itself is never changed.
        fs::copy_file(TheRunningModule().fileName, program);
        WriteFile(Path("section.bin"), section);
        const std::string command =
            "objcopy --add-section RDDATA=" + Path("section.bin") + " " + program + " 2>&1";
        // EXPECT rather than ASSERT: a failed objcopy is recorded, but the path is still returned
        // and the caller's later checks fail on it.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return program;
    }

    fs::path folder_;
};

TEST(StoredBlock, ASectionComesBackAsWritten) {
    TRurudoModuleOptions options("", false);
    const StoredBlock written = SampleBlock(Changed(options));
    const std::string bytes = SerializeStoredBlockSection(written);
    // The first six bytes are the magic followed by the version. The existing comment on the next
    // checks covers the 18-byte table length.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x10\xAB\x0F\x10\x76\x17", 6));
    // Bytes 6 to 13 lie between the version and the leak bytes, which start at byte 14.
    EXPECT_EQ(bytes.substr(14, 2), std::string("\x1E\x01", 2));
    EXPECT_EQ(bytes.substr(16, 4), std::string("\x12\0\0\0", 4));  // two 9-byte entries

    const StoredBlock read = ParseStoredBlockSection(bytes);
    EXPECT_EQ(read.version, 6006);
    EXPECT_DOUBLE_EQ(read.compilationTime, written.compilationTime);
    EXPECT_EQ(UnixTimeFromDayCount(read.compilationTime), 1706745599);
    EXPECT_EQ(read.leakTrackingFlags, 0x1E);
    EXPECT_EQ(read.leakUseExecutableFlags, 1);
    EXPECT_EQ(read.routines, written.routines);
    ASSERT_NE(read.FindRoutine(11), nullptr);
    EXPECT_EQ(read.FindRoutine(11)->offset, 0x2000u);
    EXPECT_EQ(read.FindRoutine(1), nullptr);
    EXPECT_EQ(read.options, written.options);
    EXPECT_TRUE(read.hasDebugPart);
    EXPECT_EQ(read.checkWord, written.checkWord);
    EXPECT_EQ(read.debugData, "debug data");

    // The second argument reads only the options, so the parsed block reports no debug part.
    const StoredBlock optionsOnly = ParseStoredBlockSection(bytes, true);
    EXPECT_FALSE(optionsOnly.hasDebugPart);
    EXPECT_EQ(optionsOnly.options, written.options);
}

TEST(StoredBlock, TheOldMagicIsAcceptedToo) {
    TRurudoModuleOptions options("", false);
    std::string bytes = SerializeStoredBlockSection(SampleBlock(options));
    // Changing only byte 3 of the magic gives the older magic, which still parses; 0x20 in that
    // byte matches neither magic and is refused.
    bytes[3] = 0x00;
    EXPECT_EQ(ParseStoredBlockSection(bytes).version, 6006);
    bytes[3] = 0x20;
    EXPECT_THROW(ParseStoredBlockSection(bytes), EOptionsFormatError);
}

TEST(StoredBlock, ABlockOfVersion602IsReadAs6002) {
    TRurudoModuleOptions options("", false);
    StoredBlock block = SampleBlock(Changed(options));
    block.version = 602;
    const std::string bytes = SerializeStoredBlockSection(block);
    // The version is stored little-endian at bytes 4 and 5, so 602 is written as 0x5A 0x02. The
    // parser then reports it as 6002.
    EXPECT_EQ(bytes.substr(4, 2), std::string("\x5A\x02", 2));
    const StoredBlock read = ParseStoredBlockSection(bytes);
    EXPECT_EQ(read.version, 6002);
    EXPECT_EQ(read.leakTrackingFlags, 0x1E);  // 6002 has the leak bytes
    TRurudoModuleOptions loaded("", false);
    // The options must be loaded with the version the parser reported, here 6002, for them to
    // equal the originals.
    loaded.LoadFromBytes(read.options, read.version);
    EXPECT_TRUE(loaded.SameOptions(options));
}

TEST(StoredBlock, Version550HasARoutineTableButNoLeakBytes) {
    StoredBlock block;
    block.version = 550;
    block.routines = {{16, 1, 2}};
    block.options = Version550Stream();
    block.hasDebugPart = true;
    block.checkWord = 7;
    block.debugData = "d";
    const std::string bytes = SerializeStoredBlockSection(block);
    // With no leak bytes, the table length takes their place at byte 14; 9 is one 9-byte entry.
    EXPECT_EQ(bytes.substr(14, 4), std::string("\x09\0\0\0", 4));
    const StoredBlock read = ParseStoredBlockSection(bytes);
    EXPECT_EQ(read.routines, block.routines);
    EXPECT_EQ(read.options, block.options);
    EXPECT_EQ(read.checkWord, 7u);
    EXPECT_EQ(read.debugData, "d");
}

TEST(StoredBlock, Version450KeepsOptionsAndDebugDataInOneZlibStream) {
    StoredBlock block;
    block.version = 450;
    block.compilationTime = 45000.25;
    block.options = Version450Stream();
    block.hasDebugPart = true;
    block.debugData = std::string("\x01\x02\x03", 3);
    const std::string bytes = SerializeStoredBlockSection(block);
    // Byte 14 is the first byte after the 14-byte header. For 450 that is where the single zlib
    // stream begins.
    EXPECT_EQ(static_cast<uint8_t>(bytes[14]), 0x78);  // the zlib header follows the header
    const StoredBlock read = ParseStoredBlockSection(bytes);
    EXPECT_EQ(read.version, 450);
    EXPECT_DOUBLE_EQ(read.compilationTime, 45000.25);
    EXPECT_EQ(read.options, block.options);
    EXPECT_EQ(read.debugData, block.debugData);
    EXPECT_TRUE(read.routines.empty());
}

TEST(StoredBlock, VersionsBelow450AreUncompressed) {
    StoredBlock block;
    block.version = 400;
    // These values are written by hand because the options code is not used to build a version-400
    // stream.
    ByteWriter w;  // a 400 stream whose texts are all default
    w.U8(0);
    w.U8(1);
    w.U8(0x30);
    w.U8(0);
    w.U8(0);
    w.U8(1);
    w.I32(32);
    w.I32(3);
    w.String("");
    w.String("");
    w.U8(0);
    w.Bytes(std::string(4, '\0'));
    w.U8(0);
    w.String("");
    w.I32(0);
    w.String("");
    for (int i = 0; i < kCustomTextCount; ++i) {
        if (i == 68) {
            w.String("");
        }
        if (TextStoredInVersion(i, 400)) {
            w.String("Text");
        }
    }
    block.options = w.Take();
    block.hasDebugPart = true;
    block.debugData = "old debug";
    const std::string bytes = SerializeStoredBlockSection(block);
    // Since nothing is compressed below 450, the debug text appears verbatim in the section bytes.
    EXPECT_NE(bytes.find("old debug"), std::string::npos);
    const StoredBlock read = ParseStoredBlockSection(bytes);
    EXPECT_EQ(read.options, block.options);
    EXPECT_EQ(read.debugData, "old debug");
}

TEST(StoredBlock, UnusableSectionsAreRefused) {
    TRurudoModuleOptions options("", false);
    const std::string good = SerializeStoredBlockSection(SampleBlock(options));
    // A newer version than the reporter's own.
    std::string newer = good;
    // Byte 4 is the low byte of 6006 (0x1776). Making it 0x77 gives 6007, one past what the parser
    // accepts.
    newer[4] = 0x77;
    EXPECT_THROW(ParseStoredBlockSection(newer), EOptionsFormatError);
    // Cut anywhere.
    for (std::size_t length = 0; length < good.size(); length += 13) {
        EXPECT_THROW(ParseStoredBlockSection(good.substr(0, length)), EOptionsFormatError)
            << length;
    }
    // Options that do not inflate.
    std::string corrupt = good;
    ASSERT_EQ(static_cast<uint8_t>(corrupt[42]), 0x78);  // the options' zlib header
    // Two bytes inside the deflated options are flipped, so inflation fails and the parser must
    // turn that into a format error.
    corrupt[60] = static_cast<char>(corrupt[60] ^ 0x55);
    corrupt[61] = static_cast<char>(corrupt[61] ^ 0x55);
    EXPECT_THROW(ParseStoredBlockSection(corrupt), EOptionsFormatError);
    // A routine table that is not whole entries.
    std::string table = good;
    // The table length becomes 0x13 = 19, which is not a multiple of 9, so it cannot be whole
    // entries.
    table[16] = 0x13;
    EXPECT_THROW(ParseStoredBlockSection(table), EOptionsFormatError);
}

TEST(StoredBlock, InflationIsBounded) {
    const std::string big = DeflateZlib(std::string(1 << 20, 'a'));
    // The limit is inclusive: exactly 1 MiB of output is allowed, one byte less throws. A stream
    // missing its last byte also throws, even under a larger limit.
    EXPECT_EQ(InflateZlib(big, 1 << 20).size(), 1u << 20);
    EXPECT_THROW(InflateZlib(big, (1 << 20) - 1), EOptionsFormatError);
    EXPECT_THROW(InflateZlib(big.substr(0, big.size() - 1), 1 << 21), EOptionsFormatError);
    EXPECT_THROW(InflateZlib("", 10), EOptionsFormatError);
    std::size_t used = 0;
    // When the stream is followed by other bytes, only the stream is inflated, and used reports
    // how many input bytes the stream took.
    EXPECT_EQ(InflateZlib(DeflateZlib("abc") + "trailing", 10, &used), "abc");
    EXPECT_EQ(used, DeflateZlib("abc").size());
}

// The result grows while it is inflated: every size around its first allocation, its doublings
// and the limit comes back whole, and one byte over the limit is refused.
TEST(StoredBlock, InflatesEverySizeAroundItsGrowthAndItsLimit) {
    struct Case {
        std::size_t size;
        std::size_t limit;
        bool fits;
    };
    // Sizes sit around 16384, 32768 and 65536, and around each limit. A limit of 0 still lets an
    // empty result through.
    static constexpr Case kCases[] = {
        {0, 0, true},           {1, 0, false},          {1, 1, true},
        {16383, 1 << 20, true}, {16384, 1 << 20, true}, {16385, 1 << 20, true},
        {32768, 32768, true},   {32769, 32768, false},  {65537, 1 << 20, true},
        {100000, 99999, false}, {100000, 100000, true}, {(1 << 20) + 1, 1 << 21, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
        // Random bytes do not compress, so the first allocation is outgrown in small steps too.
        std::string data(c.size, '\0');
        // A linear congruential generator seeded from the size. Even sizes get its high bytes,
        // which barely compress; odd sizes get all 'z', which compresses well.
        std::uint32_t state = static_cast<std::uint32_t>(c.size) * 2654435761u + 1;
        for (char& byte : data) {
            state = state * 1103515245u + 12345u;
            byte = (c.size % 2 == 0) ? static_cast<char>(state >> 24) : 'z';
        }
        const std::string compressed = DeflateZlib(data);
        if (c.fits) {
            std::size_t used = 0;
            // Appending "after" checks that inflation stops at the end of the stream and that used
            // counts only the compressed bytes.
            EXPECT_EQ(InflateZlib(compressed + "after", c.limit, &used), data);
            EXPECT_EQ(used, compressed.size());
            // Removing the last byte must be refused even when the output would fit the limit.
            EXPECT_THROW(InflateZlib(compressed.substr(0, compressed.size() - 1), c.limit),
                         EOptionsFormatError);
        } else {
            EXPECT_THROW(InflateZlib(compressed, c.limit), EOptionsFormatError);
        }
    }
}

// Debug data is stored as its length and its bytes in one stream, and inflated straight into a
// result of that length; a stream that does not hold what its length says is refused.
TEST(StoredBlock, InflatesLengthPrefixedDataOnlyWhenTheLengthHolds) {
    // Writes the length as four little-endian bytes, so 5 becomes 05 00 00 00, and puts the bytes
    // after it.
    const auto prefixed = [](std::uint32_t length, const std::string& bytes) {
        std::string data(4, '\0');
        for (int i = 0; i < 4; ++i) {
            data[i] = static_cast<char>(length >> (8 * i));
        }
        return data + bytes;
    };
    const std::string text(70000, 'q');
    struct Case {
        const char* name;
        std::string stream;
        std::size_t limit;
        const char* expected;  // nullptr: refused
    };
    const std::string whole = DeflateZlib(prefixed(5, "hello"));
    // The limit covers the 4-byte length plus the data. So 70004 = 4 + 70000 fits and 70003 does
    // not. In the trailing case the whole inflated stream is 9 bytes, more than the limit of 6, so
    // it is refused even though the stated 2 bytes would fit.
    const Case cases[] = {
        {"exact", whole, 100, "hello"},
        {"empty", DeflateZlib(prefixed(0, "")), 100, ""},
        {"bytes after the length are dropped", DeflateZlib(prefixed(2, "hello")), 100, "he"},
        {"large", DeflateZlib(prefixed(70000, text)), 70004, text.c_str()},
        {"length and bytes over the limit", DeflateZlib(prefixed(70000, text)), 70003, nullptr},
        {"trailing bytes over the limit", DeflateZlib(prefixed(2, "hello")), 6, nullptr},
        {"shorter than its length", DeflateZlib(prefixed(6, "hello")), 100, nullptr},
        {"a length no stream of this size holds", DeflateZlib(prefixed(0x7FFFFFFF, "")), 0xFFFFFFFF,
         nullptr},
        {"no room for the length", DeflateZlib("abc"), 100, nullptr},
        {"cut short", whole.substr(0, whole.size() - 2), 100, nullptr},
        {"empty stream", "", 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected != nullptr) {
            EXPECT_EQ(InflateLengthPrefixed(c.stream, c.limit), c.expected);
        } else {
            EXPECT_THROW(InflateLengthPrefixed(c.stream, c.limit), EOptionsFormatError);
        }
    }
}

TEST(StoredBlock, TheCheckWordValidatesItsPassword) {
    EXPECT_EQ(ProtectedCheckWord(""), 0xB3701520u);  // from an independent implementation
    EXPECT_TRUE(CheckWordValid(ProtectedCheckWord(""), ""));
    EXPECT_TRUE(CheckWordValid(ProtectedCheckWord("secret"), "secret"));
    EXPECT_FALSE(CheckWordValid(ProtectedCheckWord("secret"), "Secret"));
    // The magic number, used as a check word, must not pass for the empty password.
    EXPECT_FALSE(CheckWordValid(kStoredBlockMagic, ""));
}

TEST(StoredBlock, CompilationTimesCountDaysFrom1899) {
    // Unix time 0 is day 25569 in this count. Half a day of seconds adds 0.5.
    EXPECT_DOUBLE_EQ(DayCountFromUnixTime(0), 25569.0);
    EXPECT_DOUBLE_EQ(DayCountFromUnixTime(86400 / 2), 25569.5);
    EXPECT_EQ(UnixTimeFromDayCount(25570.0), 86400);
    // A day count far out of range converts to 0 instead of overflowing.
    EXPECT_EQ(UnixTimeFromDayCount(1e300), 0);
}

TEST_F(StoredBlockFiles, ReadsTheSectionOfAnElfFile) {
    TRurudoModuleOptions options("", false);
    const StoredBlock written = SampleBlock(Changed(options));
    const std::string program = ProgramWithSection(SerializeStoredBlockSection(written));

    StoredBlockLocation where;
    // The location argument reports where the block was found: its form, offset and size in the
    // file.
    const auto block = ReadStoredBlockFromFile(program, false, &where);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(where.form, StoredBlockForm::kSection);
    EXPECT_EQ(block->options, written.options);
    EXPECT_EQ(block->debugData, written.debugData);

    TRurudoModuleOptions loaded("", false);
    const StoredOptionsResult result = LoadStoredOptions(program, loaded);
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.block.version, 6006);
    EXPECT_TRUE(loaded.SameOptions(options));
    EXPECT_TRUE(CheckWordValid(result.block.checkWord, ""));

    // The section is where the ELF file says: its bytes at that offset are the block.
    const std::string image = ReadFile(program);
    // The reported offset and size must cover exactly the serialized section bytes in the file
    // image.
    EXPECT_EQ(image.substr(where.offset, where.size), SerializeStoredBlockSection(written));
    const MemoryByteSource memory(image);
    const auto located = FindElfSection(memory, "RDDATA");
    ASSERT_TRUE(located.has_value());
    EXPECT_EQ(located->offset, where.offset);
    // Section names must match in full: a prefix of RDDATA is not found, while a standard section
    // is.
    EXPECT_FALSE(FindElfSection(memory, "RDDAT").has_value());
    EXPECT_TRUE(FindElfSection(memory, ".text").has_value());
}

TEST_F(StoredBlockFiles, ABrokenSectionLeavesTheDefaults) {
    TRurudoModuleOptions options("", false);
    std::string section = SerializeStoredBlockSection(SampleBlock(Changed(options)));
    section[4] = 0x77;  // version 6007
    const std::string program = ProgramWithSection(section);
    TRurudoModuleOptions loaded("", false);
    loaded.SetSmtpHost("changed before");
    // The block's version is one the parser does not accept. LoadStoredOptions reports this in
    // error instead of throwing.
    const StoredOptionsResult result = LoadStoredOptions(program, loaded);
    EXPECT_FALSE(result.found);
    EXPECT_NE(result.error.find("newer"), std::string::npos) << result.error;
    // Even on failure, the returned block holds defaults (current version, zero compilation time)
    // and not partly parsed values.
    EXPECT_EQ(result.block.version, 6006);
    EXPECT_EQ(result.block.compilationTime, 0);
    // The change made before loading is undone, so a failed load leaves the options exactly at
    // their defaults.
    EXPECT_TRUE(loaded.SameOptions(TRurudoModuleOptions("", false)));
}

TEST_F(StoredBlockFiles, ReadsABlockAppendedToTheFile) {
    TRurudoModuleOptions options("", false);
    StoredBlock written = SampleBlock(Changed(options));
    written.version = 6001;
    const std::string file = Path("appended");
    WriteFile(file, "any program bytes" + SerializeAppendedStoredBlock(written));

    StoredBlockLocation where;
    const auto block = ReadStoredBlockFromFile(file, false, &where);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(where.form, StoredBlockForm::kAppended);
    // 17 is the length of "any program bytes", so the offset points to where the appended block
    // begins.
    EXPECT_EQ(where.offset, 17u);
    EXPECT_EQ(block->version, 6001);
    EXPECT_EQ(block->options, written.options);
    EXPECT_EQ(block->debugData, written.debugData);
    TRurudoModuleOptions loaded("", false);
    EXPECT_TRUE(LoadStoredOptions(file, loaded).found);
    EXPECT_TRUE(loaded.SameOptions(options));
}

TEST_F(StoredBlockFiles, AFileWithoutABlockKeepsTheDefaults) {
    const std::string file = Path("plain");
    WriteFile(file, "no block here at all");
    EXPECT_FALSE(ReadStoredBlockFromFile(file).has_value());
    TRurudoModuleOptions loaded("", false);
    loaded.SetMailMethod(3);
    const StoredOptionsResult result = LoadStoredOptions(file, loaded);
    EXPECT_FALSE(result.found);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.block.version, 6006);
    // Loading resets the options even when no block is found: MailMethod goes from 3 back to 0.
    EXPECT_EQ(loaded.MailMethod(), 0);
    // This test program has no stored block either.
    EXPECT_FALSE(ReadStoredBlockFromFile(TheRunningModule().fileName).has_value());
    // A missing file.
    EXPECT_THROW(ReadStoredBlockFromFile(Path("missing")), std::runtime_error);
    EXPECT_FALSE(LoadStoredOptions(Path("missing"), loaded).found);
}

TEST_F(StoredBlockFiles, AnAppendedBlockLongerThanItsFileIsRefused) {
    ByteWriter w;
    // Writes the trailer alone, a length of 1000 then the magic, after two bytes. The claimed
    // length is far beyond the 10-byte file.
    w.U32(1000);
    w.U32(kStoredBlockMagic);
    const std::string file = Path("short");
    WriteFile(file, "xy" + w.Data());
    EXPECT_THROW(ReadStoredBlockFromFile(file), EOptionsFormatError);
    TRurudoModuleOptions loaded("", false);
    EXPECT_FALSE(LoadStoredOptions(file, loaded).found);
}

}  // namespace
}  // namespace rudevudid::capture
