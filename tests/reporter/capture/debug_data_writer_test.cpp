/*
 * Encodes line tables with EncodeDebugData and reads them back through TRDDebugData at
 * kDebugDataVersion, so the writer is checked against the reader rather than against fixed bytes.
 * ExpectRoundTrip probes the first, middle and last address of each range. The later tests add a
 * trailer of inlined call chains and of symbols for code without lines. They check that cut or
 * damaged trailers are ignored, and that names protected with a password come back only with that
 * password.
 */
#include "reporter/capture/debug/debug_data_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "reporter/base/codecs/base64.h"
#include "reporter/capture/debug/debug_data.h"

namespace rudevudid::capture {
namespace {

// A code reader that always fails, so lookups take the unframed path; the round trips compare no
// line offsets.
bool NoCode(std::uint64_t, std::span<std::uint8_t>) {
    return false;
}

// Every address of every range decodes to that range's names and line.
void ExpectRoundTrip(const std::vector<SourceRange>& ranges) {
    const std::vector<std::uint8_t> data = EncodeDebugData(ranges);
    const PlainDebugNames names;
    const TRDDebugData decoder(data, kDebugDataVersion, names);
    for (const SourceRange& range : ranges) {
        // The end is exclusive, so end - 1 is the last address; e.g. a range from 0x1000 to 0x1004
        // probes 0x1000, 0x1002 and 0x1003.
        for (std::uint64_t offset : {range.start, (range.start + range.end) / 2, range.end - 1}) {
            SCOPED_TRACE(offset);
            auto location = decoder.Lookup(offset, NoCode);
            ASSERT_TRUE(location);
            EXPECT_EQ(location->unit, range.unit);
            EXPECT_EQ(location->className, range.className);
            EXPECT_EQ(location->procedure, range.procedure);
            EXPECT_EQ(location->line, static_cast<std::int32_t>(range.line));
        }
    }
}

TEST(DebugDataWriterTest, LinesThatGoBackOrChangeFileStartNewUnitRecords) {
    // Each range must still decode after the writer restarts a unit for a backward line or for
    // another file.
    ExpectRoundTrip({
        {0x1000, 0x1004, "a.cpp", "", "f", 10},
        {0x1004, 0x1010, "a.cpp", "", "f", 12},
        {0x1010, 0x1020, "a.cpp", "", "f", 11},       // back
        {0x1020, 0x1030, "b.h", "", "f", 400},        // other file
        {0x1030, 0x1040, "a.cpp", "", "f", 13},       // and back again
        {0x1040, 0x1050, "a.cpp", "Cls", "g", 14},    // new procedure, same unit
        {0x1050, 0x1060, "a.cpp", "Cls", "h", 20},    // same class: stored as ".h"
        {0x1060, 0x1070, "a.cpp", "Other", "h", 21},  // same procedure, other class
        {0x1070, 0x1071, "a.cpp", "", "plain", 21},   // same line, other procedure
        {0x2000, 0x2010, "a.cpp", "", "plain", 22},   // gap
    });
}

TEST(DebugDataWriterTest, EveryStepSizeFindsAForm) {
    struct Case {
        std::uint32_t lines;
        std::uint64_t bytes;
    };
    // Pairs sit at and one past step limits such as the 4 lines and 32 bytes of record 0xFE, up to
    // steps past 65536 in either field.
    static constexpr Case kCases[] = {
        {1, 1},          {4, 32},        {5, 32},    {4, 33},    {32, 128},
        {33, 128},       {32, 129},      {65536, 1}, {1, 4095},  {1, 4096},
        {0xFFFF, 0xFFF}, {65536, 65536}, {65537, 1}, {1, 65537}, {100000, 100000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.bytes << " bytes");
        // Each step is tried both within one procedure and together with a change to procedure g.
        for (bool newProcedure : {false, true}) {
            ExpectRoundTrip({
                {0x1000, 0x1000 + c.bytes, "a.cpp", "", "f", 7},
                {0x1000 + c.bytes, 0x1000 + c.bytes + 3, "a.cpp", "", newProcedure ? "g" : "f",
                 7 + c.lines},
            });
        }
    }
}

TEST(DebugDataWriterTest, LongNamesAreCut) {
    const std::string longName(300, 'n');
    // Unit, class and procedure names of 300 bytes come back as their first 127 bytes.
    const std::vector<SourceRange> ranges = {{0x10, 0x20, longName, longName, longName, 3}};
    const std::vector<std::uint8_t> data = EncodeDebugData(ranges);
    const PlainDebugNames names;
    auto location = TRDDebugData(data, kDebugDataVersion, names).Lookup(0x10, NoCode);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->unit, std::string(127, 'n'));
    EXPECT_EQ(location->className, std::string(127, 'n'));
    EXPECT_EQ(location->procedure, std::string(127, 'n'));
}

TEST(DebugDataWriterTest, RandomLineTablesRoundTrip) {
    std::mt19937 random(11);
    for (int table = 0; table < 50; ++table) {
        std::vector<SourceRange> ranges;
        std::uint64_t address = 0x1000 + random() % 0x100;
        std::uint32_t line = 1 + random() % 50;
        const char* units[] = {"a.cpp", "b.h", "c.cpp"};
        for (int i = 0; i < 200; ++i) {
            // Sizes are mostly 1 to 40 bytes, but every 17th range may run to 70000, past 65536.
            const std::uint64_t size = 1 + random() % (i % 17 == 0 ? 70000 : 40);
            const int jump = static_cast<int>(random() % 12) - 3;
            line = static_cast<std::uint32_t>(std::max(1, static_cast<int>(line) + jump));
            // One range in nine moves to procedure g of class K, and one in three draws its unit
            // at random.
            const bool newFunction = random() % 9 == 0;
            SourceRange range{address,
                              address + size,
                              units[random() % 3 == 0 ? random() % 3 : 0],
                              newFunction ? "K" : "",
                              newFunction ? "g" : "f",
                              line};
            ranges.push_back(range);
            // One range in 13 leaves a gap of up to 31 bytes before the next.
            address += size + (random() % 13 == 0 ? random() % 32 : 0);
        }
        ExpectRoundTrip(ranges);
    }
}

}  // namespace
}  // namespace rudevudid::capture

namespace rudevudid::capture {
namespace {

// One function with lines whose middle runs two inlined calls, and functions known by their
// symbols alone.
DebugTables TablesWithTrailer() {
    DebugTables tables;
    tables.ranges = {{0x1000, 0x1010, "a.cpp", "", "Host", 20}};
    tables.inlines = {
        {0x1004, 0x1008, {{"b.h", "", "Inner", 7, 2}, {"a.cpp", "Queue", "Middle", 15, 1}}},
        {0x1008, 0x100C, {{"a.cpp", "Queue", "Middle", 16, 2}}},
        // The first chain once more: its names and calls are stored once.
        {0x100C, 0x100E, {{"b.h", "", "Inner", 7, 2}, {"a.cpp", "Queue", "Middle", 15, 1}}}};
    // The last symbol lies far from every line range.
    tables.symbols = {{0x2000, 0x2040, "Cls", "Method"},
                      {0x2040, 0x2041, "", "_start"},
                      {0x90000, 0x90100, "", "far.part.0"}};
    return tables;
}

TEST(DebugDataWriterTest, TheTrailerGivesInlinedCallsAndFunctionsWithoutLines) {
    const std::vector<std::uint8_t> data = EncodeDebugData(TablesWithTrailer());
    const PlainDebugNames names;
    const TRDDebugData decoder(data, kDebugDataVersion, names);
    // The units read as before: the trailer adds to them.
    for (std::uint64_t offset : {0x1000, 0x1005, 0x100F}) {
        auto location = decoder.Lookup(offset, NoCode);
        ASSERT_TRUE(location);
        EXPECT_EQ(location->procedure, "Host");
        EXPECT_EQ(location->line, 20);
    }
    struct InlineCase {
        std::uint64_t offset;
        std::size_t frames;  // 0: none
        const char* innermost;
        std::int32_t line;
    };
    // Inline ranges end exclusively: 0x1003 and 0x100E have no frames, and 0x2000 lies outside
    // every inline range.
    static constexpr InlineCase kInlines[] = {
        {0x1003, 0, "", 0},        {0x1004, 2, "Inner", 7},   {0x1007, 2, "Inner", 7},
        {0x1008, 1, "Middle", 16}, {0x100B, 1, "Middle", 16}, {0x100C, 2, "Inner", 7},
        {0x100D, 2, "Inner", 7},   {0x100E, 0, "", 0},        {0x2000, 0, "", 0},
    };
    for (const InlineCase& c : kInlines) {
        SCOPED_TRACE(c.offset);
        const std::vector<TRDDebugLocation> frames = decoder.InlinedAt(c.offset);
        ASSERT_EQ(frames.size(), c.frames);
        if (c.frames > 0) {
            EXPECT_EQ(frames[0].procedure, c.innermost);
            EXPECT_EQ(frames[0].line, c.line);
        }
    }
    // frames[1] is the outer Middle frame, with its own unit, class, line and line offset.
    const std::vector<TRDDebugLocation> both = decoder.InlinedAt(0x1005);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].unit, "b.h");
    EXPECT_EQ(both[0].className, "");
    EXPECT_EQ(both[0].lineOffset, 2);
    EXPECT_EQ(both[1].unit, "a.cpp");
    EXPECT_EQ(both[1].className, "Queue");
    EXPECT_EQ(both[1].procedure, "Middle");
    EXPECT_EQ(both[1].line, 15);
    EXPECT_EQ(both[1].lineOffset, 1);

    struct SymbolCase {
        std::uint64_t offset;
        const char* className;
        const char* procedure;  // nullptr: none
        std::uint64_t start;
    };
    // Symbols hold from start to an exclusive end: the one-byte _start covers only 0x2040, and
    // addresses in line ranges or gaps have no symbol; start is reported with each hit.
    static constexpr SymbolCase kSymbols[] = {
        {0x1005, "", nullptr, 0},
        {0x1FFF, "", nullptr, 0},
        {0x2000, "Cls", "Method", 0x2000},
        {0x203F, "Cls", "Method", 0x2000},
        {0x2040, "", "_start", 0x2040},
        {0x2041, "", nullptr, 0},
        {0x900FF, "", "far.part.0", 0x90000},
        {0x90100, "", nullptr, 0},
    };
    for (const SymbolCase& c : kSymbols) {
        SCOPED_TRACE(c.offset);
        const std::optional<TRDDebugSymbol> symbol = decoder.LookupSymbol(c.offset);
        ASSERT_EQ(symbol.has_value(), c.procedure != nullptr);
        if (symbol) {
            EXPECT_EQ(symbol->className, c.className);
            EXPECT_EQ(symbol->procedure, c.procedure);
            EXPECT_EQ(symbol->start, c.start);
        }
    }
}

TEST(DebugDataWriterTest, WithNothingForTheTrailerTheDataIsTheUnitsAlone) {
    DebugTables tables = TablesWithTrailer();
    tables.inlines.clear();
    tables.symbols.clear();
    const std::vector<std::uint8_t> data = EncodeDebugData(tables);
    // Empty inline and symbol tables add no bytes, so the output equals the ranges-only encoding.
    EXPECT_EQ(data, EncodeDebugData(tables.ranges));
    const PlainDebugNames names;
    const TRDDebugData decoder(data, kDebugDataVersion, names);
    EXPECT_TRUE(decoder.InlinedAt(0x1005).empty());
    EXPECT_FALSE(decoder.LookupSymbol(0x2000));
}

// Every cut of data with a trailer answers what it still holds whole, or nothing, and never
// reads outside the data.
TEST(DebugDataWriterTest, TruncatedTrailersAreIgnored) {
    const std::vector<std::uint8_t> full = EncodeDebugData(TablesWithTrailer());
    const PlainDebugNames names;
    for (std::size_t length = 0; length < full.size(); ++length) {
        const std::vector<std::uint8_t> cut(full.begin(), full.begin() + length);
        const TRDDebugData decoder(cut, kDebugDataVersion, names);
        // These offsets hit an inline chain and each of the three symbols.
        for (std::uint64_t offset : {0x1005, 0x2000, 0x2040, 0x90000}) {
            decoder.Lookup(offset, NoCode);
            for (const TRDDebugLocation& frame : decoder.InlinedAt(offset)) {
                // Any frame returned from a cut must be complete enough to have a procedure name.
                EXPECT_FALSE(frame.procedure.empty());
            }
            if (auto symbol = decoder.LookupSymbol(offset)) {
                EXPECT_FALSE(symbol->procedure.empty());
            }
        }
    }
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> noisy = full;
        // Overwrites one of the last 40 bytes with a random value.
        noisy[full.size() - 1 - random() % 40] = static_cast<std::uint8_t>(random());
        const TRDDebugData decoder(noisy, kDebugDataVersion, names);
        decoder.InlinedAt(random() % 0x3000);
        decoder.LookupSymbol(random() % 0x3000);
    }
}

TEST(DebugDataWriterTest, ProtectedNamesNeedTheirPassword) {
    const std::vector<SourceRange> ranges = {{0x10, 0x20, "unit.cpp", "Cls", "Method", 3}};
    const std::vector<std::uint8_t> data = EncodeDebugData(
        ranges, [](std::string_view part) { return ProtectDebugName(part, "secret"); });
    const ProtectedDebugNames right(std::string("secret"));
    auto location = TRDDebugData(data, kDebugDataVersion, right).Lookup(0x10, NoCode);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->unit, "unit.cpp");
    EXPECT_EQ(location->className, "Cls");
    EXPECT_EQ(location->procedure, "Method");

    const ProtectedDebugNames none(std::nullopt);
    // With no password the names are still found, but they show as "?" plus the Base64 of the
    // stored protected bytes.
    location = TRDDebugData(data, kDebugDataVersion, none).Lookup(0x10, NoCode);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->procedure, "?" + EncodeBase64(ProtectDebugName("Method", "secret")));
    EXPECT_EQ(location->className, "?" + EncodeBase64(ProtectDebugName("Cls", "secret")));
    // The stored bytes differ from the plain text, so the name is not merely encoded.
    EXPECT_NE(location->procedure, "?" + EncodeBase64("Method"));
}

TEST(DebugDataWriterTest, TheTrailersNamesAreProtectedToo) {
    const std::vector<std::uint8_t> data =
        EncodeDebugData(TablesWithTrailer(),
                        [](std::string_view part) { return ProtectDebugName(part, "secret"); });
    const ProtectedDebugNames right(std::string("secret"));
    const TRDDebugData known(data, kDebugDataVersion, right);
    // With the password, the trailer's class, unit and symbol names are revealed just like the
    // units' names.
    ASSERT_EQ(known.InlinedAt(0x1005).size(), 2u);
    EXPECT_EQ(known.InlinedAt(0x1005)[1].className, "Queue");
    EXPECT_EQ(known.InlinedAt(0x1005)[1].unit, "a.cpp");
    ASSERT_TRUE(known.LookupSymbol(0x2000));
    EXPECT_EQ(known.LookupSymbol(0x2000)->procedure, "Method");

    const ProtectedDebugNames none(std::nullopt);
    const TRDDebugData unknown(data, kDebugDataVersion, none);
    ASSERT_EQ(unknown.InlinedAt(0x1005).size(), 2u);
    // Without it, the trailer's names are disguised the same way as the units' names.
    EXPECT_EQ(unknown.InlinedAt(0x1005)[0].procedure,
              "?" + EncodeBase64(ProtectDebugName("Inner", "secret")));
    EXPECT_EQ(unknown.LookupSymbol(0x2000)->procedure,
              "?" + EncodeBase64(ProtectDebugName("Method", "secret")));
}

}  // namespace
}  // namespace rudevudid::capture
