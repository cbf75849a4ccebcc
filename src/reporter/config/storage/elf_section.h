#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "reporter/config/storage/byte_source.h"

namespace rudevudid::capture {

// Where a section's bytes lie in an ELF file.
struct ElfSectionLocation {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Finds the section of that name in a little-endian ELF file (32 or 64 bits) through its section
// header table. Nothing when the bytes are no such ELF file, have no section table, or have no
// section of that name with contents; EOptionsFormatError when the section exists but its bytes
// lie outside the file, or the section table itself does.
std::optional<ElfSectionLocation> FindElfSection(const ByteSource& file, std::string_view name);

}  // namespace rudevudid::capture
