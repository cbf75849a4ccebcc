#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rudevudid::capture {

// The binary debug data of a module and where it came from.
struct GeneratedDebugData {
    std::vector<std::uint8_t> bytes;
    // The file has DWARF. Without it the data only names the functions of its symbol table.
    bool fromDwarf = false;
};

// The binary debug data of the ELF file `path` (layout of kDebugDataVersion, with the trailer of
// DebugTables): units and line records from its DWARF (or its separate debug file's), units
// being source files and procedures functions, with the calls inlined at each line; and every
// function of its symbol table (`.symtab`, else `.dynsym`) that DWARF leaves without lines but
// the reporter's own (IsReporterSymbol), so
// that a program built without debug information, or stripped later, still names its
// functions. Names are protected with `password` when it is not empty (an empty password
// protects nothing). Throws std::runtime_error when the file cannot be read.
GeneratedDebugData GenerateModuleDebugData(const std::string& path,
                                           const std::string& password = {});

// The bytes of GenerateModuleDebugData.
std::vector<std::uint8_t> GenerateDebugData(const std::string& path,
                                            const std::string& password = {});

}  // namespace rudevudid::capture
