#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reporter/capture/debug/debug_names.h"

namespace rudevudid::capture {

// The first four bytes of the trailer behind the unit records ("RDDX" little-endian): the
// functions named without lines and the inlined calls (see DebugTables).
constexpr std::uint32_t kDebugTrailerMagic = 0x58444452;

// Where an address lies in the source, as a module's own debug data tells it.
struct TRDDebugLocation {
    std::string unit;
    std::string className;  // empty for plain functions
    std::string procedure;
    std::int32_t line = 0;
    std::int32_t lineOffset = 0;  // lines from the procedure's first line, never negative
};

// A function that the module's debug data names without a line: where it starts (offset from
// the load base) and its name.
struct TRDDebugSymbol {
    std::uint64_t start = 0;
    std::string className;
    std::string procedure;
};

// Reads `out.size()` bytes of the module's code at `offset` from its load base; false when they
// cannot be read.
using ModuleCodeReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// True when the code of a procedure begins with the frame set-up that places the procedure's
// first line record on its first line (see docs/debug-info.md): an optional endbr64, then
// push rbp; mov rbp, rsp, or push rbx.
bool BeginsWithFrameSetup(std::span<const std::uint8_t> code);

// The binary debug data of one module (units with compact line records) as its stored block
// holds it. Offsets are relative to the module's load base, the address of its ELF header in
// memory. The data is not copied: it must outlive this object. Lookups never read outside the
// data; corrupt or truncated data answers "not found". The first lookup indexes the unit
// records; not thread-safe.
class TRDDebugData {
  public:
    // `version` is the stored block's version, which decides the layout details; `names` turns
    // the stored names into text and must outlive this object.
    TRDDebugData(std::span<const std::uint8_t> data, std::uint32_t version,
                 const DebugNameDecoder& names);

    // The location of `offset`, or nullopt when no unit's line records cover it. `code` reads the
    // first bytes of the procedure for the line offset; a procedure whose code cannot be read
    // counts as one without frame set-up.
    std::optional<TRDDebugLocation> Lookup(std::uint64_t offset,
                                           const ModuleCodeReader& code) const;

    // The function that the trailer's symbol-only functions place at `offset`, or nullopt.
    std::optional<TRDDebugSymbol> LookupSymbol(std::uint64_t offset) const;

    // The calls inlined at `offset`, innermost first; empty when none (or no trailer).
    std::vector<TRDDebugLocation> InlinedAt(std::uint64_t offset) const;

  private:
    // Where one unit record lies and which code it covers.
    struct UnitRecord {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint64_t reachableEnd = 0;  // the highest end of this and all earlier-starting units
        std::size_t order = 0;           // position among the unit records
        std::size_t namePosition = 0;
        std::size_t recordsPosition = 0;
        std::uint32_t recordLength = 0;
        std::uint32_t firstLine = 0;
    };

    // Code that one entry of the trailer covers, and what it says of it.
    struct TrailerEntry {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::size_t what = 0;  // a symbol's name position, or a range's innermost call
    };

    // One inlined call of the trailer: names by their positions in the data.
    struct InlinedCall {
        std::size_t unit = 0;
        std::size_t function = 0;
        std::int32_t line = 0;
        std::int32_t lineOffset = 0;
        std::size_t outer = 0;  // index + 1 of the call it is inlined into, 0 for none
    };

    void IndexUnits() const;
    void IndexTrailer() const;
    std::optional<TRDDebugLocation> LookupInUnit(const UnitRecord& unit, std::uint64_t offset,
                                                 const ModuleCodeReader& code) const;

    std::span<const std::uint8_t> data_;
    std::uint32_t version_;
    const DebugNameDecoder& names_;
    mutable std::optional<std::vector<UnitRecord>> units_;      // sorted by start
    mutable std::size_t trailerPosition_ = 0;                   // behind the last unit; 0: none
    mutable std::optional<std::vector<TrailerEntry>> symbols_;  // sorted by start
    mutable std::vector<InlinedCall> inlinedCalls_;
    mutable std::vector<TrailerEntry> inlines_;  // sorted by start
};

}  // namespace rudevudid::capture
