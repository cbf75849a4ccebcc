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

// Encodes ranges (sorted by start, not overlapping, lines of 1 and up) as a module's binary debug
// data with plain names. Line records only move forward, so a new unit record starts wherever
// the file changes, the line does not grow, the code has a gap or a step is too large to encode;
// each unit record begins by stating its procedure. Ranges beyond 4 GiB from the load base are
// left out. `protect` turns each name part (cut to 127 bytes) into its stored bytes, of the same
// length; without it names are stored as they are.
using NameProtection = std::function<std::string(std::string_view part)>;
std::vector<std::uint8_t> EncodeDebugData(std::span<const SourceRange> ranges,
                                          const NameProtection& protect = {});

}  // namespace rudevudid::capture
