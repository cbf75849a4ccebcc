/*
 * Exercises TRDDebugData, which turns an offset into the unit, class, procedure and line found in
 * encoded debug data. The Bytes builder writes little-endian fields. OneUnit wraps records in a
 * one-unit header holding the name, first line, start offset, size and record length. Find looks
 * an offset up with code that always reads as framed. The tests step through the record forms,
 * name splitting, version-dependent layout and the line offset taken from the code's first bytes.
 * They then feed cut and random data through lookups to check that these run without crashing.
 */
#include "reporter/capture/debug/debug_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rudevudid::capture {
namespace {

// Builds debug data byte by byte.
class Bytes {
  public:
    // Appends the low byte only; U16 and U32 build on it, so every wider value goes out
    // little-endian, e.g. U32(0x1000) gives 00 10 00 00.
    Bytes& U8(std::uint32_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        return *this;
    }
    Bytes& U16(std::uint32_t value) { return U8(value).U8(value >> 8); }
    Bytes& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    // Writes a length byte and then the text; more sets bit 7, which versions from 502 read as
    // another name part following.
    Bytes& Name(const std::string& text, bool more = false) {
        U8(static_cast<std::uint32_t>(text.size()) | (more ? 0x80 : 0));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Bytes& Append(const Bytes& other) {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

// One unit "unit.cpp" with first line 10 starting at offset 0x1000 of `size` bytes.
std::vector<std::uint8_t> OneUnit(const Bytes& records, std::uint32_t size = 0x100) {
    Bytes data;
    data.U32(1)
        .Name("unit.cpp")
        .U32(10)
        .U32(0x1000)
        .U32(size)
        .U32(static_cast<std::uint32_t>(records.bytes.size()));
    return data.Append(records).bytes;
}

constexpr std::uint32_t kVersion = 6006;
const PlainDebugNames kPlain;

// Code that begins with push rbp; mov rbp, rsp everywhere.
bool FramedCode(std::uint64_t, std::span<std::uint8_t> out) {
    // Copies as many prologue bytes as the caller asks for, always from the start, and reports
    // success.
    static constexpr std::uint8_t kPrologue[] = {0x55, 0x48, 0x89, 0xE5, 0x90, 0x90, 0x90, 0x90};
    std::copy(kPrologue, kPrologue + out.size(), out.begin());
    return true;
}

std::optional<TRDDebugLocation> Find(const std::vector<std::uint8_t>& data, std::uint64_t offset,
                                     std::uint32_t version = kVersion,
                                     const DebugNameDecoder& names = kPlain) {
    // Builds a fresh decoder for each lookup, so each call sees only the given data, version and
    // name decoder.
    return TRDDebugData(data, version, names).Lookup(offset, FramedCode);
}

TEST(DebugDataTest, ShortRecordFormsStepAsTheirBitsSay) {
    // 0x01 starts procedure "P" one line and one byte on (line 11 at 0x1001); then one record
    // under test; its range and the range after it tell its steps.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> record;
        std::uint32_t lines;
        std::uint32_t bytes;
    };
    const Case cases[] = {
        {"0x00", {0x00}, 1, 1},
        {"0xFE", {0xFE}, 4, 32},
        {"short 0x42", {0x42}, 2, 2},
        {"long 16", {0x13, 0x48}, 10, 2},             // w = 0x4813: lines 9+1, bytes 1+1
        {"long 32", {0x3B, 0x00, 0x50, 0x00}, 4, 6},  // d >> 4 = 0x50003
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes records;
        records.U8(0x01).Name("P");
        for (std::uint8_t byte : c.record) {
            records.U8(byte);
        }
        const std::vector<std::uint8_t> data = OneUnit(records);
        // The procedure's line holds from 0x1001 up to the record's new address.
        auto before = Find(data, 0x1001 + c.bytes - 1);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->line, 11);
        auto after = Find(data, 0x1001 + c.bytes);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->line, static_cast<std::int32_t>(11 + c.lines));
        EXPECT_EQ(after->procedure, "P");
    }
}

TEST(DebugDataTest, RecordOneStartsAProcedureOneLineAndOneByteOn) {
    Bytes records;
    records.U8(0x01).Name("First").U8(0x1D).Name("Cls.Second");  // 0x1D: 1 line, 8 bytes
    const std::vector<std::uint8_t> data = OneUnit(records);
    auto first = Find(data, 0x1001);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->unit, "unit.cpp");
    EXPECT_EQ(first->procedure, "First");
    EXPECT_EQ(first->className, "");
    EXPECT_EQ(first->line, 11);
    auto second = Find(data, 0x1009);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->className, "Cls");
    EXPECT_EQ(second->procedure, "Second");
    EXPECT_EQ(second->line, 12);
}

TEST(DebugDataTest, AddressesOutsideTheRecordsAreNotFound) {
    Bytes records;
    records.U8(0x05).Name("P");  // procedure short: 1 line, 2 bytes: line 11 from 0x1002
    // A unit size of 0x10 makes the unit end at 0x1010, exclusive.
    const std::vector<std::uint8_t> data = OneUnit(records, 0x10);
    EXPECT_FALSE(Find(data, 0x1000)) << "before the first line record";
    EXPECT_FALSE(Find(data, 0x1001)) << "before the first line record";
    EXPECT_TRUE(Find(data, 0x1002));
    EXPECT_TRUE(Find(data, 0x100F)) << "the last record's line runs to the unit's end";
    EXPECT_FALSE(Find(data, 0x1010)) << "behind the unit";
    EXPECT_FALSE(Find(data, 0x0FFF));
}

TEST(DebugDataTest, Long32WithAllOnesAddressFieldKeepsTheAddress) {
    // d >> 4 = 0xFFF0004: five lines, no bytes, new procedure.
    Bytes records;
    records.U8(0x01).Name("P").U32((0xFFF0004u << 4) | 0x0F).Name("Q").U8(0x00);
    const std::vector<std::uint8_t> data = OneUnit(records);
    auto location = Find(data, 0x1001);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->procedure, "Q");
    EXPECT_EQ(location->line, 16);
}

TEST(DebugDataTest, EscapeRecordCarriesWideStepsFromVersion423) {
    Bytes records;
    // From 423 the all-ones word is followed by two 16-bit steps, here 999 and 0x1FFF, and each is
    // taken one higher: 1000 lines and 0x2000 bytes.
    records.U8(0x01).Name("P").U32((0xFFEFFFEu << 4) | 0x0B).U16(999).U16(0x1FFF);
    const std::vector<std::uint8_t> data = OneUnit(records, 0x4000);
    auto escaped = Find(data, 0x1001 + 0x2000);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->line, 11 + 1000);
    // Before 423 the same word is an ordinary long record of 0xFFFF lines and 0xFFF bytes;
    // what follows is read as records of its own. (Versions 405 to 499 begin with a skipped
    // block, empty here.)
    Bytes old;
    // Prefixes an empty skipped block (length 0), because 422 lies in the range of versions that
    // expect one.
    old.U32(0).Append(Bytes{data});
    auto plain = Find(old.bytes, 0x1001 + 0xFFF, 422);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->line, 11 + 0xFFFF);
}

TEST(DebugDataTest, ProcedureNamesAreSplitIntoClassAndProcedure) {
    struct Case {
        const char* stored;
        const char* className;
        const char* procedure;
    };
    // Each name follows "Prev.First", so a leading dot has a class to inherit; "@" becomes a
    // leading underscore, and only the first dot splits the name.
    static constexpr Case kCases[] = {
        {"Plain", "", "Plain"},      {"Cls.Method", "Cls", "Method"},
        {".Other", "Prev", "Other"},  // keeps the class of the procedure before
        {"@Hidden", "", "_Hidden"},  {"A.B.C", "A", "B.C"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.stored);
        Bytes records;
        records.U8(0x01).Name("Prev.First").U8(0x01).Name(c.stored);
        // 0x1002 lies past the second 0x01 record, so the lookup lands in the procedure under
        // test.
        auto location = Find(OneUnit(records), 0x1002);
        ASSERT_TRUE(location);
        EXPECT_EQ(location->className, c.className);
        EXPECT_EQ(location->procedure, c.procedure);
    }
}

TEST(DebugDataTest, NamesOfSeveralPartsOnlyFromVersion502) {
    Bytes records;
    records.U8(0x01).Name("Cls", true).Name("Method");
    const std::vector<std::uint8_t> data = OneUnit(records);
    // From 502, bit 7 of the length joins the parts: "Cls" becomes the class and "Method" the
    // procedure.
    auto joined = Find(data, 0x1001, 502);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->className, "Cls");
    EXPECT_EQ(joined->procedure, "Method");
    // Up to 501 bit 7 is part of the length: 0x83 bytes run past the data.
    EXPECT_FALSE(Find(data, 0x1001, 501));
}

TEST(DebugDataTest, VersionsFrom405To499SkipALeadingBlock) {
    Bytes records;
    records.U8(0x01).Name("P");
    Bytes data;
    // The leading block is a 32-bit length followed by that many bytes, here three, placed before
    // the unit count.
    data.U32(3).U8(0xAA).U8(0xBB).U8(0xCC).Append(Bytes{OneUnit(records)});
    EXPECT_TRUE(Find(data.bytes, 0x1001, 450));
    // Without that block, version 450 misreads the header, while 404 expects no block.
    EXPECT_FALSE(Find(OneUnit(records), 0x1001, 450));
    EXPECT_TRUE(Find(OneUnit(records), 0x1001, 404));
}

TEST(DebugDataTest, LineOffsetCountsFromTheProcedureFirstLine) {
    Bytes records;
    records.U8(0x01).Name("P").U8(0x80);  // 3 lines, 1 byte: line 14 at 0x1002
    const std::vector<std::uint8_t> data = OneUnit(records);
    auto framed = Find(data, 0x1002);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->lineOffset, 3);
    // Without frame set-up the first line is taken one lower.
    auto frameless = TRDDebugData(data, kVersion, kPlain)
                         .Lookup(0x1002, [](std::uint64_t, std::span<std::uint8_t> out) {
                             std::fill(out.begin(), out.end(), 0x90);
                             return true;
                         });
    ASSERT_TRUE(frameless);
    EXPECT_EQ(frameless->lineOffset, 4);
    // A code reader that fails is treated like code without frame set-up.
    auto unreadable =
        TRDDebugData(data, kVersion, kPlain)
            .Lookup(0x1002, [](std::uint64_t, std::span<std::uint8_t>) { return false; });
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->lineOffset, 4);
}

TEST(DebugDataTest, InitializationAndFinalizationHaveFixedLineOffsets) {
    struct Case {
        const char* procedure;
        std::int32_t offsetAtStart;
    };
    // Both get a fixed offset at their first line, even from unframed code: 0 for Initialization
    // and 1 for Finalization.
    static constexpr Case kCases[] = {{"Initialization", 0}, {"Finalization", 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.procedure);
        Bytes records;
        records.U8(0x01).Name(c.procedure);
        auto location = TRDDebugData(OneUnit(records), kVersion, kPlain)
                            .Lookup(0x1001, [](std::uint64_t, std::span<std::uint8_t> out) {
                                std::fill(out.begin(), out.end(), 0x90);
                                return true;
                            });
        ASSERT_TRUE(location);
        EXPECT_EQ(location->lineOffset, c.offsetAtStart);
    }
}

TEST(DebugDataTest, FrameSetUpIsRecognisedWithAndWithoutEndbr64) {
    struct Case {
        std::vector<std::uint8_t> code;
        bool framed;
    };
    // Prologues with and without the four endbr64 bytes count as framed; a cut prologue, other
    // bytes and an empty span do not.
    const Case cases[] = {
        {{0x55, 0x48, 0x89, 0xE5}, true},
        {{0xF3, 0x0F, 0x1E, 0xFA, 0x55, 0x48, 0x89, 0xE5}, true},
        {{0x53, 0x48}, true},
        {{0xF3, 0x0F, 0x1E, 0xFA, 0x53}, true},
        {{0x55, 0x48, 0x89}, false},
        {{0x41, 0x57}, false},
        {{}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(BeginsWithFrameSetup(cases[i].code), cases[i].framed);
    }
}

TEST(DebugDataTest, LaterUnitsAreReachedBySkippingEarlierOnes) {
    Bytes first;
    first.U8(0x01).Name("InFirst");
    Bytes second;
    second.U8(0x01).Name("InSecond");
    Bytes data;
    data.U32(2)
        .Name("a.cpp")
        .U32(1)
        .U32(0x100)
        .U32(0x10)
        .U32(static_cast<std::uint32_t>(first.bytes.size()))
        .Append(first)
        .Name("b.cpp")
        .U32(5)
        .U32(0x200)
        .U32(0x10)
        .U32(static_cast<std::uint32_t>(second.bytes.size()))
        .Append(second);
    auto location = Find(data.bytes, 0x205);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->unit, "b.cpp");
    EXPECT_EQ(location->procedure, "InSecond");
    EXPECT_EQ(location->line, 6);
}

// Protected names that cannot be revealed show as "?" and their Base64 text.
class LockedNames final : public DebugNameDecoder {
  public:
    std::optional<std::string> Reveal(std::span<const std::uint8_t>) const override {
        return std::nullopt;
    }
    std::string Disguise(std::span<const std::uint8_t> stored) const override {
        return "?" + std::to_string(stored.size());
    }
    bool PasswordValid() const override { return false; }
};

TEST(DebugDataTest, NamesThatCannotBeRevealedAreDisguisedPartByPart) {
    Bytes records;
    records.U8(0x01).Name("Cls", true).Name("Method");
    LockedNames locked;
    auto location = Find(OneUnit(records), 0x1001, kVersion, locked);
    ASSERT_TRUE(location);
    // "?8" is the eight-byte unit name; the class and procedure are disguised separately, as 3 and
    // 6 bytes.
    EXPECT_EQ(location->unit, "?8");
    EXPECT_EQ(location->className, "?3");
    EXPECT_EQ(location->procedure, "?6");
}

TEST(DebugDataTest, NamesOfOldVersionsAreXoredWithTheKey) {
    // Each stored byte is XOR-ed with 0x5A before the data is built, and the decoder must undo it.
    const XorDebugNames names(0x5A);
    Bytes records;
    std::string stored = "P";
    stored[0] ^= 0x5A;
    records.U8(0x01).Name(stored);
    Bytes data;
    std::string unit = "u.pas";
    for (char& c : unit) {
        c ^= 0x5A;
    }
    data.U32(1).Name(unit).U32(1).U32(0).U32(8).U32(
        static_cast<std::uint32_t>(records.bytes.size()));
    data.Append(records);
    auto location = Find(data.bytes, 1, 404, names);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->unit, "u.pas");
    EXPECT_EQ(location->procedure, "P");
}

// Every cut of valid data, and random data, is looked up without reading outside it.
TEST(DebugDataTest, TruncatedAndRandomDataNeverCrash) {
    Bytes records;
    // Mixes several record forms with a second name, so the cuts land inside every kind of field.
    records.U8(0x01).Name("P").U8(0xFE).U16(0x4A13).U32((0xFFEFFFEu << 4) | 0x0F).U16(3).U16(4);
    records.Name("Q").U8(0x00);
    const std::vector<std::uint8_t> full = OneUnit(records, 0x10000);
    // Every prefix shorter than the full data is looked up at offsets before, inside and beyond
    // the records; only the absence of a crash is checked.
    for (std::size_t length = 0; length < full.size(); ++length) {
        const std::vector<std::uint8_t> cut(full.begin(), full.begin() + length);
        for (std::uint64_t offset : {0x1000, 0x1001, 0x1030, 0x5000}) {
            Find(cut, offset);
        }
    }
    std::mt19937 random(8);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> noise(random() % 64);
        for (std::uint8_t& byte : noise) {
            byte = static_cast<std::uint8_t>(random());
        }
        // A believable head makes the decoder reach the records.
        if (round % 2 == 0 && noise.size() > 30) {
            noise[0] = 1;
            noise[1] = noise[2] = noise[3] = 0;
            noise[4] = 0;
        }
        // Each blob is read under versions on both sides of the leading-block and name-part rules.
        for (std::uint32_t version : {404u, 450u, 501u, 6006u}) {
            Find(noise, random() % 0x2000, version);
        }
    }
}

}  // namespace
}  // namespace rudevudid::capture
