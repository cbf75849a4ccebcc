#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

// The block version whose debug-data layout EncodeDebugData writes: names of several parts and
// the escape record are available, no leading skipped block.
constexpr std::uint32_t kDebugDataVersion = 6006;

// One stretch of code [start, end) with one source line, offsets from the module's load base.
struct SourceRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string unit;                 // source file name, without folders
    std::string className;            // innermost enclosing class, empty for plain functions
    std::string procedure;            // the function's own name
    std::uint32_t line = 0;           // 1 and up
    std::uint32_t procedureLine = 0;  // line at the function's entry, 0 when unknown
};

// A call inlined at some code: the inlined function and the line it was running.
struct InlinedFrame {
    std::string unit;
    std::string className;
    std::string procedure;
    std::uint32_t line = 0;        // 1 and up
    std::uint32_t lineOffset = 0;  // lines from the function's declaration, never negative
    bool operator==(const InlinedFrame&) const = default;
};

// Code [start, end) that runs calls inlined into the function that holds it, innermost first;
// the outermost function is the one its SourceRange names.
struct InlineRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::vector<InlinedFrame> frames;
};

// A function known by its symbol alone: no line data covers it.
struct SymbolRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // above start
    std::string className;
    std::string procedure;
};

// What a module's binary debug data tells: the outermost frame of each line (the records of
// the unit layout), and in a trailer behind the units the calls inlined there and the functions
// that only the symbol table names. Readers of the unit layout alone never look past the units.
struct DebugTables {
    std::vector<SourceRange> ranges;   // sorted by start, not overlapping
    std::vector<InlineRange> inlines;  // sorted by start, not overlapping
    std::vector<SymbolRange> symbols;  // sorted by start, not overlapping
};

// Encodes ranges (sorted by start, not overlapping, lines of 1 and up) as a module's binary debug
// data with plain names. Line records only move forward, so a new unit record starts wherever
// the file changes, the line does not grow, the code has a gap or a step is too large to encode;
// each unit record begins by stating its procedure. Ranges beyond 4 GiB from the load base are
// left out. `protect` turns each name part (cut to 127 bytes) into its stored bytes, of the same
// length; without it names are stored as they are.
using NameProtection = std::function<std::string(std::string_view part)>;
std::vector<std::uint8_t> EncodeDebugData(std::span<const SourceRange> ranges,
                                          const NameProtection& protect = {});

// The same with the trailer, when there are inlined calls or symbol-only functions: the
// trailer's magic, the symbol-only functions, then the inlined calls with each name and each
// call stored once (see docs/debug-info.md). Offsets and numbers are LEB128, names encoded
// names of one or two parts.
std::vector<std::uint8_t> EncodeDebugData(const DebugTables& tables,
                                          const NameProtection& protect = {});

}  // namespace rudevudid::capture
