/*
 * Packs DebugTables into binary debug data: a 32-bit count of unit records, then each record's
 * name, first line, start, length and a byte string of line steps with procedure names between
 * them, then a trailer of LEB128 numbers when there are symbol-only functions or inlined calls.
 * UnitRecord gathers consecutive ranges until one cannot be a forward step. InlineTables stores
 * each name and call once before the trailer is written.
 */
#include "reporter/capture/debug/debug_data_writer.h"

#include "reporter/capture/debug/debug_data.h"

#include <limits>
#include <map>
#include <memory>
#include <utility>

namespace rudevudid::capture {
namespace {

// Name parts are cut to 127 bytes because the length byte's top bit flags that another part
// follows.
constexpr std::size_t kMaxNamePart = 0x7F;
// Largest line or byte step any record form holds: the escape record stores each minus one in 16
// bits.
constexpr std::uint32_t kMaxLongStep = 0x10000;
// The 32-bit form keeps bytes minus one in its top 12 bits, so the largest value there is reserved
// for a step of zero bytes.
constexpr std::uint32_t kLong32MaxBytes = 0xFFF;  // 0xFFF in the field means "no bytes"
// A packed word equal to this marks the escape form, so a step that would pack to it is written as
// an escape instead.
constexpr std::uint32_t kEscapeWord = 0xFFEFFFE;

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// The length byte holds the stored size, measured after protection, with 0x80 set when another
// part follows.
void PutNamePart(std::vector<std::uint8_t>& out, const std::string& part, bool more,
                 const NameProtection& protect) {
    const std::string_view cut = std::string_view(part).substr(0, kMaxNamePart);
    const std::string stored = protect ? protect(cut) : std::string(cut);
    out.push_back(static_cast<std::uint8_t>(stored.size() | (more ? 0x80 : 0)));
    out.insert(out.end(), stored.begin(), stored.end());
}

// Unsigned LEB128, seven bits per byte from the lowest, high bit set on all bytes but the last:
// 300 becomes 0xAC 0x02.
void PutVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// A function's name as one part, or as its class and then its own name.
void PutFunctionName(std::vector<std::uint8_t>& out, const std::string& className,
                     const std::string& procedure, const NameProtection& protect) {
    // The class part carries the more flag, so it is joined with the procedure part that follows.
    if (!className.empty()) {
        PutNamePart(out, className, true, protect);
    }
    PutNamePart(out, procedure, false, protect);
}

// The inlined calls of the trailer, each name and each call stored once: the names, the calls
// (a function at a line, inlined into the call before it in the table, or directly into the
// function that runs), and the ranges, each naming its innermost call.
class InlineTables {
  public:
    // Frames are walked outermost first so each call can name the one it is inlined into; a call
    // equal in unit, name, lines and outer link reuses its earlier index. Needs at least one
    // frame, which PutTrailer ensures.
    void Add(const InlineRange& range) {
        std::uint64_t outer = 0;  // none
        for (auto frame = range.frames.rbegin(); frame != range.frames.rend(); ++frame) {
            const Call call{Name("", frame->unit), Name(frame->className, frame->procedure),
                            frame->line, frame->lineOffset, outer};
            auto [found, added] = callIndex_.emplace(call, calls_.size());
            if (added) {
                calls_.push_back(call);
            }
            outer = found->second + 1;
        }
        ranges_.push_back({range.start, range.end, outer - 1});
    }

    void WriteTo(std::vector<std::uint8_t>& out, const NameProtection& protect) const {
        PutVarint(out, names_.size());
        for (const auto& [className, procedure] : names_) {
            PutFunctionName(out, className, procedure, protect);
        }
        PutVarint(out, calls_.size());
        for (const Call& call : calls_) {
            PutVarint(out, call.unit);
            PutVarint(out, call.function);
            PutVarint(out, call.line);
            PutVarint(out, call.lineOffset);
            PutVarint(out, call.outer);
        }
        PutVarint(out, ranges_.size());
        // Each range is stored as its gap from the previous end and its length, so ranges must be
        // sorted and not overlap: [0x10,0x20) then [0x28,0x30) give 0x10, 0x10, then 0x8, 0x8.
        std::uint64_t previousEnd = 0;
        for (const Range& range : ranges_) {
            PutVarint(out, range.start - previousEnd);
            PutVarint(out, range.end - range.start);
            PutVarint(out, range.innermost);
            previousEnd = range.end;
        }
    }

  private:
    struct Call {
        std::uint64_t unit;
        std::uint64_t function;
        std::uint32_t line;
        std::uint32_t lineOffset;
        std::uint64_t outer;  // index + 1 of the call it is inlined into, 0 for none
        // Comparing all fields lets a Call key the map, so only calls equal in every field, outer
        // link included, are shared.
        auto operator<=>(const Call&) const = default;
    };
    struct Range {
        std::uint64_t start;
        std::uint64_t end;
        std::uint64_t innermost;
    };

    std::uint64_t Name(const std::string& className, const std::string& procedure) {
        auto [found, added] = nameIndex_.emplace(std::make_pair(className, procedure), 0);
        if (added) {
            found->second = names_.size();
            names_.push_back(found->first);
        }
        return found->second;
    }

    std::map<std::pair<std::string, std::string>, std::uint64_t> nameIndex_;
    std::vector<std::pair<std::string, std::string>> names_;
    std::map<Call, std::uint64_t> callIndex_;
    std::vector<Call> calls_;
    std::vector<Range> ranges_;
};

// The trailer behind the units: functions named by symbols alone, then inlined calls.
void PutTrailer(std::vector<std::uint8_t>& out, const DebugTables& tables,
                const NameProtection& protect) {
    PutU32(out, kDebugTrailerMagic);
    PutVarint(out, tables.symbols.size());
    std::uint64_t previousEnd = 0;
    for (const SymbolRange& symbol : tables.symbols) {
        PutVarint(out, symbol.start - previousEnd);
        PutVarint(out, symbol.end - symbol.start);
        PutFunctionName(out, symbol.className, symbol.procedure, protect);
        previousEnd = symbol.end;
    }
    InlineTables inlines;
    for (const InlineRange& range : tables.inlines) {
        // A range without frames has no innermost call for Add to point at, so it is left out.
        if (!range.frames.empty()) {
            inlines.Add(range);
        }
    }
    inlines.WriteTo(out, protect);
}

// Encodes one line record in its shortest form; false when the steps do not fit any form.
bool PutLineStep(std::vector<std::uint8_t>& out, std::uint32_t lines, std::uint32_t bytes,
                 bool newProcedure) {
    if (lines < 1 || lines > kMaxLongStep || bytes > kMaxLongStep) {
        return false;
    }
    const std::uint32_t procedureBit = newProcedure ? 0x04 : 0;
    // The short forms store bytes minus one and need at least one byte. One byte without a new
    // procedure: bit 0 clear, bytes-1 in bits 1-5, lines-1 in bits 6-7; 3 lines and 10 bytes give
    // 0x92.
    if (bytes >= 1) {
        if (!newProcedure && lines <= 4 && bytes <= 32) {
            out.push_back(static_cast<std::uint8_t>(((lines - 1) << 6) | ((bytes - 1) << 1)));
            return true;
        }
        // One byte with a new procedure: bit 0 set, bit 1 clear, bytes-1 in bits 2-4, lines-1 in
        // bits 5-7.
        if (newProcedure && lines <= 8 && bytes <= 8) {
            out.push_back(static_cast<std::uint8_t>(((lines - 1) << 5) | ((bytes - 1) << 2) | 1));
            return true;
        }
        // Two bytes: low bits 0b11, bit 2 the new-procedure flag, bytes-1 in bits 4-10, lines-1 in
        // bits 11-15.
        if (lines <= 32 && bytes <= 128) {
            PutU16(out, ((lines - 1) << 11) | ((bytes - 1) << 4) | procedureBit | 0x03);
            return true;
        }
    }
    // Four bytes: low nibble 0xB, or 0xF with the procedure flag, lines-1 in bits 4-19 and the
    // byte field in bits 20-31.
    const std::uint32_t byteField = bytes == 0 ? kLong32MaxBytes : bytes - 1;
    const std::uint32_t packed = (byteField << 16) | (lines - 1);
    if (byteField < kLong32MaxBytes || bytes == 0) {
        if (packed != kEscapeWord) {
            PutU32(out, (packed << 4) | procedureBit | 0x0B);
            return true;
        }
    }
    if (bytes == 0) {
        return false;
    }
    PutU32(out, (kEscapeWord << 4) | procedureBit | 0x0B);
    PutU16(out, lines - 1);
    PutU16(out, bytes - 1);
    return true;
}

// Collects the records of one unit record until a range cannot continue it.
class UnitRecord {
  public:
    UnitRecord(const SourceRange& first, const NameProtection& protect)
        : unit_(first.unit),
          start_(first.start),
          end_(first.end),
          line_(first.line),
          protect_(protect) {
        // The opening record moves from the line before to the first line without using bytes,
        // so that the unit's first range already has a procedure.
        PutLineStep(records_, 1, 0, true);
        PutProcedure(first);
    }

    // Appends `range` when it continues this unit record.
    bool Append(const SourceRange& range) {
        // Only ranges of the same unit that start exactly where this record ends continue it; a
        // gap opens a new record.
        if (range.unit != unit_ || range.start != end_) {
            return false;
        }
        const bool sameProcedure = range.procedure == procedure_ && range.className == className_;
        if (sameProcedure && range.line == line_) {
            end_ = range.end;
            return true;
        }
        if (range.line <= line_) {
            return false;
        }
        std::vector<std::uint8_t> step;
        // Bytes count from the start of the last range that got a step, not from end_: last_ 0x100
        // and a range at 0x120 two lines on in the same procedure give a one-byte step of 2 lines
        // and 32 bytes.
        if (!PutLineStep(step, range.line - line_, static_cast<std::uint32_t>(range.start - last_),
                         !sameProcedure)) {
            return false;
        }
        records_.insert(records_.end(), step.begin(), step.end());
        if (!sameProcedure) {
            PutProcedure(range);
        }
        line_ = range.line;
        last_ = range.start;
        end_ = range.end;
        return true;
    }

    void WriteTo(std::vector<std::uint8_t>& out, std::uint32_t firstLine) const {
        PutNamePart(out, unit_, false, protect_);
        PutU32(out, firstLine);
        PutU32(out, static_cast<std::uint32_t>(start_));
        PutU32(out, static_cast<std::uint32_t>(end_ - start_));
        PutU32(out, static_cast<std::uint32_t>(records_.size()));
        out.insert(out.end(), records_.begin(), records_.end());
    }

  private:
    // A plain function is one part; a method of the class named last in this record is stored as
    // "." plus its name; any other method stores class and name as two parts.
    void PutProcedure(const SourceRange& range) {
        if (range.className.empty()) {
            PutNamePart(records_, range.procedure, false, protect_);
        } else if (range.className == className_) {
            PutNamePart(records_, "." + range.procedure, false, protect_);
        } else {
            PutNamePart(records_, range.className, true, protect_);
            PutNamePart(records_, range.procedure, false, protect_);
        }
        className_ = range.className;
        procedure_ = range.procedure;
    }

    std::string unit_;
    std::uint64_t start_;
    std::uint64_t end_;
    std::uint64_t last_ = start_;
    std::uint32_t line_;
    const NameProtection& protect_;
    std::string className_;
    std::string procedure_;
    std::vector<std::uint8_t> records_;
};

}  // namespace

std::vector<std::uint8_t> EncodeDebugData(std::span<const SourceRange> ranges,
                                          const NameProtection& protect) {
    std::vector<std::uint8_t> units;
    std::uint32_t unitCount = 0;
    std::unique_ptr<UnitRecord> current;
    std::uint32_t currentFirstLine = 0;
    auto flush = [&]() {
        if (current) {
            current->WriteTo(units, currentFirstLine);
            ++unitCount;
            current.reset();
        }
    };
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    for (const SourceRange& range : ranges) {
        if (range.line == 0 || range.end <= range.start || range.end > kLimit) {
            continue;
        }
        if (current && current->Append(range)) {
            continue;
        }
        flush();
        current = std::make_unique<UnitRecord>(range, protect);
        currentFirstLine = range.line - 1;
    }
    flush();
    std::vector<std::uint8_t> out;
    PutU32(out, unitCount);
    out.insert(out.end(), units.begin(), units.end());
    return out;
}

std::vector<std::uint8_t> EncodeDebugData(const DebugTables& tables,
                                          const NameProtection& protect) {
    std::vector<std::uint8_t> out = EncodeDebugData(tables.ranges, protect);
    // Without symbol-only functions or inlined calls the output is the unit layout alone, with no
    // magic.
    if (!tables.symbols.empty() || !tables.inlines.empty()) {
        PutTrailer(out, tables, protect);
    }
    return out;
}

}  // namespace rudevudid::capture
