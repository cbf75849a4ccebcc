#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rudevudid::capture {

// The binary debug data of the ELF file `path` (layout of kDebugDataVersion, plain names),
// generated from its DWARF (or its separate debug file's): units are source files, procedures
// are functions. Names are protected with `password` when it is not empty (an empty password
// protects nothing). Throws std::runtime_error when the file has no usable DWARF.
std::vector<std::uint8_t> GenerateDebugData(const std::string& path,
                                            const std::string& password = {});

}  // namespace rudevudid::capture
