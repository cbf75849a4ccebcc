/*
 * Finds source locations and function names for code offsets in a module's debug data. The data
 * starts with unit records (name, first line, code range, length of the line records), which
 * IndexUnits indexes on first use into units_ sorted by start. Lookup picks the units whose range
 * holds an offset, and LookupInUnit walks their line records, adding up each step's lines and
 * bytes until the offset falls inside a step. After the units comes a trailer, indexed on first
 * use by IndexTrailer, that holds function ranges for LookupSymbol and inline ranges with chains
 * of calls for InlinedAt. Reads go through Cursor, which stops at its end, so damaged data gives
 * no answer.
 */
#include "reporter/capture/debug/debug_data.h"

#include "reporter/capture/debug/covering_range.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace rudevudid::capture {
namespace {

// A bounds-checked reader over the debug data: every read past the end fails.
class Cursor {
  public:
    // position and end are offsets into the whole of data; an end below data.size() confines the
    // reader to one record. position must not pass end.
    Cursor(std::span<const std::uint8_t> data, std::size_t position, std::size_t end)
        : data_(data), position_(position), end_(end) {}

    std::size_t position() const { return position_; }
    bool AtEnd() const { return position_ >= end_; }

    bool Skip(std::size_t count) {
        // Written as count > end - position instead of position + count > end, so a huge count
        // cannot wrap round.
        if (count > end_ - position_) {
            return false;
        }
        position_ += count;
        return true;
    }

    template <typename Integer>
    bool Read(Integer& value) {
        if (sizeof(Integer) > end_ - position_) {
            return false;
        }
        std::uint64_t result = 0;
        for (std::size_t i = 0; i < sizeof(Integer); ++i) {
            // Little-endian: for a uint16_t the bytes 0x34 0x12 give 0x1234.
            result |= static_cast<std::uint64_t>(data_[position_ + i]) << (8 * i);
        }
        value = static_cast<Integer>(result);
        position_ += sizeof(Integer);
        return true;
    }

    // An unsigned LEB128 number of at most 64 bits.
    bool ReadVarint(std::uint64_t& value) {
        value = 0;
        // At most ten bytes are read, for shifts 0 to 63; a tenth byte that still has the
        // continuation bit fails the read. The bytes E5 8E 26 give 624485.
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t byte = 0;
            if (!Read(byte)) {
                return false;
            }
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return false;
    }

    bool Take(std::size_t count, std::span<const std::uint8_t>& bytes) {
        if (count > end_ - position_) {
            return false;
        }
        // A view into the data; nothing is copied.
        bytes = data_.subspan(position_, count);
        position_ += count;
        return true;
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t position_;
    std::size_t end_;
};

// One line record, decoded.
struct LineStep {
    std::uint32_t lines = 0;
    std::uint32_t bytes = 0;
    bool newProcedure = false;
};

// The 28-bit packed value that, from version 423, says two 16-bit fields follow.
constexpr std::uint32_t kEscapeWord = 0xFFEFFFE;

// The low bits of the first byte choose the form. With bit 0 clear the step is one byte: lines are
// bits 6–7 plus one and bytes are bits 1–5 plus one. For example, 0x46 gives 2 lines and 4 bytes.
bool ReadLineStep(Cursor& cursor, std::uint32_t version, LineStep& step) {
    std::uint8_t first = 0;
    // The first byte is read through a copy, so the one-byte forms skip it themselves while the
    // longer forms read it again as the low byte of their word.
    Cursor peek = cursor;
    if (!peek.Read(first)) {
        return false;
    }
    if ((first & 0x01) == 0) {
        step = {static_cast<std::uint32_t>(first >> 6) + 1,
                static_cast<std::uint32_t>((first >> 1) & 0x1F) + 1, false};
        return cursor.Skip(1);
    }
    // With bit 1 clear the step is one byte that also starts a procedure: lines are bits 5–7 plus
    // one and bytes are bits 2–4 plus one.
    if ((first & 0x02) == 0) {
        step = {static_cast<std::uint32_t>(first >> 5) + 1,
                static_cast<std::uint32_t>((first >> 2) & 0x07) + 1, true};
        return cursor.Skip(1);
    }
    step.newProcedure = (first & 0x04) != 0;
    // With bit 3 clear the step is a 16-bit word: lines are its top 5 bits plus one and bytes are
    // bits 4–10 plus one.
    if ((first & 0x08) == 0) {
        std::uint16_t word = 0;
        if (!cursor.Read(word)) {
            return false;
        }
        step.lines = static_cast<std::uint32_t>(word >> 11) + 1;
        step.bytes = static_cast<std::uint32_t>((word >> 4) & 0x7F) + 1;
        return true;
    }
    std::uint32_t dword = 0;
    if (!cursor.Read(dword)) {
        return false;
    }
    // The 32-bit form drops its 4 flag bits: the low 16 bits of what is left are the lines and the
    // next 12 bits are the bytes.
    const std::uint32_t packed = dword >> 4;
    if (packed == kEscapeWord && version >= 423) {
        std::uint16_t lines = 0;
        std::uint16_t bytes = 0;
        if (!cursor.Read(lines) || !cursor.Read(bytes)) {
            return false;
        }
        step.lines = static_cast<std::uint32_t>(lines) + 1;
        step.bytes = static_cast<std::uint32_t>(bytes) + 1;
        return true;
    }
    step.lines = (packed & 0xFFFF) + 1;
    const std::uint32_t high = (packed >> 16) & 0xFFF;
    // 0xFFF marks a step of 0 bytes, which adds lines without moving the address.
    step.bytes = high == 0xFFF ? 0 : high + 1;
    return true;
}

// Reads an encoded name: one part, or for newer versions several parts joined with ".".
bool ReadName(Cursor& cursor, std::uint32_t version, const DebugNameDecoder& names,
              std::string& name) {
    name.clear();
    for (bool first = true;; first = false) {
        std::uint8_t length = 0;
        if (!cursor.Read(length)) {
            return false;
        }
        bool more = false;
        // After version 501 the top bit of each length byte says another part follows, and a part
        // holds at most 127 bytes; before that a name has one part of up to 255 bytes.
        if (version > 501) {
            more = (length & 0x80) != 0;
            length &= 0x7F;
        }
        std::span<const std::uint8_t> stored;
        if (!cursor.Take(length, stored)) {
            return false;
        }
        if (!first) {
            name += '.';
        }
        std::optional<std::string> revealed = names.Reveal(stored);
        // A part that Reveal cannot give goes through Disguise instead, so the read still
        // succeeds.
        name += revealed ? *revealed : names.Disguise(stored);
        if (!more) {
            return true;
        }
    }
}

// Splits a procedure record's name into class and procedure: a leading "." keeps the class
// that came before, otherwise the first "." divides the two.
void SplitProcedureName(const std::string& name, std::string& className, std::string& procedure) {
    // "TForm1.Button1Click" gives class "TForm1" and procedure "Button1Click"; "A.B.C" splits at
    // the first dot only, into "A" and "B.C"; ".Helper" leaves className unchanged; "Main" clears
    // the class.
    if (!name.empty() && name.front() == '.') {
        procedure = name.substr(1);
    } else if (std::size_t dot = name.find('.'); dot != std::string::npos) {
        className = name.substr(0, dot);
        procedure = name.substr(dot + 1);
    } else {
        className.clear();
        procedure = name;
    }
    // "@Init" becomes "_Init".
    if (!procedure.empty() && procedure.front() == '@') {
        procedure.front() = '_';
    }
}

}  // namespace

// True when the code begins, after an optional endbr64, with push rbp; mov rbp, rsp, or with the
// single byte 0x53 (push rbx).
bool BeginsWithFrameSetup(std::span<const std::uint8_t> code) {
    static constexpr std::array<std::uint8_t, 4> kEndbr64 = {0xF3, 0x0F, 0x1E, 0xFA};
    static constexpr std::array<std::uint8_t, 4> kPushRbpMovRbpRsp = {0x55, 0x48, 0x89, 0xE5};
    auto startsWith = [](std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> head) {
        return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
    };
    if (startsWith(code, kEndbr64)) {
        code = code.subspan(kEndbr64.size());
    }
    return startsWith(code, kPushRbpMovRbpRsp) || (!code.empty() && code.front() == 0x53);
}

TRDDebugData::TRDDebugData(std::span<const std::uint8_t> data, std::uint32_t version,
                           const DebugNameDecoder& names)
    : data_(data), version_(version), names_(names) {}

// Skips an encoded name without decoding it.
bool SkipName(Cursor& cursor, std::uint32_t version) {
    for (;;) {
        std::uint8_t length = 0;
        if (!cursor.Read(length)) {
            return false;
        }
        const bool more = version > 501 && (length & 0x80) != 0;
        if (version > 501) {
            length &= 0x7F;
        }
        if (!cursor.Skip(length)) {
            return false;
        }
        if (!more) {
            return true;
        }
    }
}

void TRDDebugData::IndexUnits() const {
    // The index is created before any read, so when reading fails partway, the units read so far
    // stay and are never read again.
    units_.emplace();
    Cursor cursor(data_, 0, data_.size());
    // Versions 405 to 499 put a block before the unit count; its length is in its first four
    // bytes.
    if (version_ >= 405 && version_ < 500) {
        std::uint32_t skipped = 0;
        if (!cursor.Read(skipped) || !cursor.Skip(skipped)) {
            return;
        }
    }
    std::uint32_t unitCount = 0;
    if (!cursor.Read(unitCount)) {
        return;
    }
    // A unit record takes more than 16 bytes, so a damaged count cannot make this reserve more
    // than the data could hold.
    units_->reserve(std::min<std::size_t>(unitCount, data_.size() / 16));
    // A unit record that cannot be read ends the data: nothing behind it can be found.
    std::uint32_t index = 0;
    for (; index < unitCount; ++index) {
        UnitRecord unit;
        unit.order = index;
        // The name's position is kept so that LookupInUnit can decode it only when needed.
        unit.namePosition = cursor.position();
        std::uint32_t start = 0;
        std::uint32_t size = 0;
        if (!SkipName(cursor, version_) || !cursor.Read(unit.firstLine) || !cursor.Read(start) ||
            !cursor.Read(size) || !cursor.Read(unit.recordLength)) {
            break;
        }
        unit.recordsPosition = cursor.position();
        // Skipping the records here makes sure the whole record lies inside the data before the
        // unit is kept.
        if (!cursor.Skip(unit.recordLength)) {
            break;
        }
        unit.start = start;
        // Added in 64 bits, so a start and size near the 32-bit limit cannot wrap.
        unit.end = static_cast<std::uint64_t>(start) + size;
        units_->push_back(unit);
    }
    // The trailer's position is known only when every unit was read; otherwise it is not set here,
    // and IndexTrailer reads no trailer when it is 0.
    if (index == unitCount) {
        trailerPosition_ = cursor.position();
    }
    // The generator writes units in address order; only other data needs the sort.
    const auto byStart = [](const UnitRecord& a, const UnitRecord& b) { return a.start < b.start; };
    if (!std::is_sorted(units_->begin(), units_->end(), byStart)) {
        // stable_sort keeps the stored order among units with the same start.
        std::stable_sort(units_->begin(), units_->end(), byStart);
    }
    std::uint64_t reachable = 0;
    // reachableEnd is the largest end of this unit and of every unit sorted before it. With
    // [0,100), [10,20), [30,40), all three get 100, so an offset of 35 still reaches back to the
    // first unit.
    for (UnitRecord& unit : *units_) {
        reachable = std::max(reachable, unit.end);
        unit.reachableEnd = reachable;
    }
}

// Indexes the units on first use, then asks the covering units, in the order the data stores them,
// until one gives a location.
std::optional<TRDDebugLocation> TRDDebugData::Lookup(std::uint64_t offset,
                                                     const ModuleCodeReader& code) const {
    if (!units_) {
        IndexUnits();
    }
    // The units whose code range holds the offset, asked in their stored order.
    std::vector<const UnitRecord*> candidates;
    // The first unit starting after the offset; every unit that could hold it lies before this
    // one.
    auto after = std::upper_bound(
        units_->begin(), units_->end(), offset,
        [](std::uint64_t value, const UnitRecord& unit) { return value < unit.start; });
    for (auto unit = after; unit != units_->begin();) {
        --unit;
        // Once reachableEnd is at or below the offset, no earlier unit can reach it, so the scan
        // back stops.
        if (unit->reachableEnd <= offset) {
            break;
        }
        if (offset < unit->end) {
            candidates.push_back(&*unit);
        }
    }
    // Back in stored order: when ranges overlap, the unit that comes first in the data is asked
    // first.
    std::sort(candidates.begin(), candidates.end(),
              [](const UnitRecord* a, const UnitRecord* b) { return a->order < b->order; });
    for (const UnitRecord* unit : candidates) {
        // Records that cover their unit's range only in part leave the rest to later units.
        if (std::optional<TRDDebugLocation> location = LookupInUnit(*unit, offset, code)) {
            return location;
        }
    }
    return std::nullopt;
}

namespace {

// Reads a function's name of one or two parts (class, then the function's own name).
bool ReadFunctionName(Cursor& cursor, const DebugNameDecoder& names, std::string& className,
                      std::string& procedure) {
    className.clear();
    for (;;) {
        std::uint8_t length = 0;
        std::span<const std::uint8_t> stored;
        // Unlike ReadName, the top bit always marks another part, whatever the version.
        if (!cursor.Read(length) || !cursor.Take(length & 0x7F, stored)) {
            return false;
        }
        std::optional<std::string> revealed = names.Reveal(stored);
        procedure = revealed ? *revealed : names.Disguise(stored);
        if ((length & 0x80) == 0) {
            return true;
        }
        // A part after a non-empty class fails the read.
        if (!className.empty()) {
            return false;
        }
        className = std::move(procedure);
    }
}

// Passes over one stored name of any number of parts.
bool SkipNameParts(Cursor& cursor) {
    for (;;) {
        std::uint8_t length = 0;
        if (!cursor.Read(length) || !cursor.Skip(length & 0x7F)) {
            return false;
        }
        if ((length & 0x80) == 0) {
            return true;
        }
    }
}

}  // namespace

// The trailer: the functions without lines (each with its distance from the previous one's
// end, its size and its name), the names of the inlined calls, the calls, and the inline ranges
// (distance, size, innermost call). A table that cannot be read whole is left empty, and so are
// the tables behind it.
void TRDDebugData::IndexTrailer() const {
    // The trailer's position comes from IndexUnits, so the units are indexed first.
    if (!units_) {
        IndexUnits();
    }
    // Created before reading, so damaged data leaves the tables as far as they were read, and they
    // are not rebuilt.
    symbols_.emplace();
    std::uint32_t magic = 0;
    Cursor cursor(data_, trailerPosition_, data_.size());
    // With no trailer position, a short read or a wrong magic value, every table stays empty.
    if (trailerPosition_ == 0 || !cursor.Read(magic) || magic != kDebugTrailerMagic) {
        return;
    }
    // Every entry of a table takes at least one byte: a damaged count reserves no more than
    // the data could hold.
    auto readCount = [&](std::uint64_t& count) {
        return cursor.ReadVarint(count) && count <= data_.size();
    };
    // Each entry starts at the previous one's end plus its gap, so the entries come out sorted and
    // without overlaps, as CoveringRange needs. Gap and size pairs (16,32), (0,8) and (4,4) give
    // [16,48), [48,56) and [60,64).
    auto readRanges = [&](std::vector<TrailerEntry>& entries, auto readWhat) {
        std::uint64_t count = 0;
        if (!readCount(count)) {
            return false;
        }
        entries.reserve(count);
        std::uint64_t previousEnd = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t gap = 0;
            std::uint64_t size = 0;
            TrailerEntry entry;
            // A zero size, and any gap or size that would carry start or end past UINT64_MAX,
            // makes the whole table empty.
            if (!cursor.ReadVarint(gap) || !cursor.ReadVarint(size) || size == 0 ||
                gap > UINT64_MAX - previousEnd || size > UINT64_MAX - previousEnd - gap ||
                !readWhat(entry.what)) {
                entries.clear();
                return false;
            }
            entry.start = previousEnd + gap;
            entry.end = entry.start + size;
            entries.push_back(entry);
            previousEnd = entry.end;
        }
        return true;
    };
    // A function entry keeps the position of its name, which is decoded only when LookupSymbol
    // asks for it.
    auto symbolName = [&](std::size_t& position) {
        position = cursor.position();
        return SkipNameParts(cursor);
    };
    if (!readRanges(*symbols_, symbolName)) {
        return;
    }

    std::uint64_t count = 0;
    // Positions of the stored names; each call refers to them by index.
    std::vector<std::size_t> names;
    if (!readCount(count)) {
        return;
    }
    names.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        names.push_back(cursor.position());
        if (!SkipNameParts(cursor)) {
            return;
        }
    }
    if (!readCount(count)) {
        return;
    }
    inlinedCalls_.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t unit = 0;
        std::uint64_t function = 0;
        std::uint64_t line = 0;
        std::uint64_t lineOffset = 0;
        std::uint64_t outer = 0;
        // A call is inlined into one that comes before it, so that no chain goes round.
        if (!cursor.ReadVarint(unit) || !cursor.ReadVarint(function) || !cursor.ReadVarint(line) ||
            !cursor.ReadVarint(lineOffset) || !cursor.ReadVarint(outer) || unit >= names.size() ||
            function >= names.size() || line == 0 || line > INT32_MAX || lineOffset > INT32_MAX ||
            outer > i) {
            inlinedCalls_.clear();
            return;
        }
        inlinedCalls_.push_back({names[unit], names[function], static_cast<std::int32_t>(line),
                                 static_cast<std::int32_t>(lineOffset),
                                 static_cast<std::size_t>(outer)});
    }
    auto innermostCall = [&](std::size_t& call) {
        std::uint64_t index = 0;
        if (!cursor.ReadVarint(index) || index >= inlinedCalls_.size()) {
            return false;
        }
        call = static_cast<std::size_t>(index);
        return true;
    };
    // The inline ranges come last: when they fail, only they are left empty, and the functions and
    // calls stay.
    readRanges(inlines_, innermostCall);
}

std::optional<TRDDebugSymbol> TRDDebugData::LookupSymbol(std::uint64_t offset) const {
    if (!symbols_) {
        IndexTrailer();
    }
    // Indexing the trailer on first use makes symbols_ sorted, which CoveringRange relies on.
    const TrailerEntry* entry = CoveringRange(*symbols_, offset);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // The cursor runs to the end of the data, since a name's length is not stored apart from the
    // name.
    Cursor cursor(data_, entry->what, data_.size());
    TRDDebugSymbol symbol;
    symbol.start = entry->start;
    if (!ReadFunctionName(cursor, names_, symbol.className, symbol.procedure)) {
        return std::nullopt;
    }
    return symbol;
}

std::vector<TRDDebugLocation> TRDDebugData::InlinedAt(std::uint64_t offset) const {
    if (!symbols_) {
        IndexTrailer();
    }
    std::vector<TRDDebugLocation> frames;
    const TrailerEntry* entry = CoveringRange(inlines_, offset);
    // what holds the innermost call's index; adding one gives it the same form as outer, so the
    // loop walks outward one frame per call until 0. A range pointing at call 1, whose outer is 1,
    // gives call 1 and then call 0.
    for (std::size_t index = entry ? entry->what + 1 : 0; index != 0;) {
        const InlinedCall& call = inlinedCalls_[index - 1];
        TRDDebugLocation frame;
        std::string unitClass;
        Cursor unit(data_, call.unit, data_.size());
        Cursor function(data_, call.function, data_.size());
        // The unit's name is read as a function name, and its class part is dropped. If any name
        // fails, no frames are returned at all instead of part of the chain.
        if (!ReadFunctionName(unit, names_, unitClass, frame.unit) ||
            !ReadFunctionName(function, names_, frame.className, frame.procedure)) {
            return {};
        }
        frame.line = call.line;
        frame.lineOffset = call.lineOffset;
        frames.push_back(std::move(frame));
        index = call.outer;
    }
    return frames;
}

std::optional<TRDDebugLocation> TRDDebugData::LookupInUnit(const UnitRecord& unit,
                                                           std::uint64_t offset,
                                                           const ModuleCodeReader& code) const {
    // The unit's name lies between the record's start and its line records, so the cursor ends
    // there.
    Cursor nameCursor(data_, unit.namePosition, unit.recordsPosition);
    std::string unitName;
    if (!ReadName(nameCursor, version_, names_, unitName)) {
        return std::nullopt;
    }
    Cursor records(data_, unit.recordsPosition, unit.recordsPosition + unit.recordLength);
    // Lines and addresses start from the unit's first line and start, and every step adds to them.
    std::int64_t line = unit.firstLine;
    std::uint64_t address = unit.start;
    bool recordSeen = false;
    std::string className;
    std::string procedure;
    std::int64_t procedureFirstLine = line;
    std::uint64_t procedureStart = address;

    auto answer = [&]() {
        bool oneLower = procedure == "Finalization";
        if (!oneLower && procedure != "Initialization") {
            std::array<std::uint8_t, 8> head{};
            // An empty reader, or one that cannot read the 8 bytes at the procedure's start,
            // counts the same as code without frame setup.
            oneLower = !code || !code(procedureStart, head) || !BeginsWithFrameSetup(head);
        }
        const std::int64_t procedureLine = procedureFirstLine - (oneLower ? 1 : 0);
        TRDDebugLocation location{unitName, className, procedure, static_cast<std::int32_t>(line),
                                  0};
        // A line at or before the procedure's line gives 0, never a negative offset.
        location.lineOffset =
            static_cast<std::int32_t>(line > procedureLine ? line - procedureLine : 0);
        return location;
    };

    while (!records.AtEnd()) {
        LineStep step;
        if (!ReadLineStep(records, version_, step)) {
            return std::nullopt;
        }
        const std::uint64_t next = address + step.bytes;
        // Bytes inside a step belong to the line and procedure in force before that step; no
        // record has set these for the first step, so its bytes give no answer.
        if (recordSeen && offset >= address && offset < next) {
            return answer();
        }
        line += step.lines;
        address = next;
        recordSeen = true;
        if (step.newProcedure) {
            std::string name;
            if (!ReadName(records, version_, names_, name)) {
                return std::nullopt;
            }
            // The name follows the step that starts the procedure, so the procedure begins at that
            // step's new line and address.
            SplitProcedureName(name, className, procedure);
            procedureFirstLine = line;
            procedureStart = address;
        }
    }
    // Bytes from the last step to the unit's end belong to the last line reached.
    if (recordSeen && offset >= address && offset < unit.end) {
        return answer();
    }
    return std::nullopt;
}

}  // namespace rudevudid::capture
