#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace rudevudid::delivery {

// Bytes as two lower-case hexadecimal digits each: how crash services write an ELF file's build
// id as its code id.
std::string LowerHexBytes(std::span<const std::uint8_t> bytes);

// The debug id by which crash services find the debug file of an ELF module: the build id's
// first 16 bytes (zeros added to a shorter one) read as a GUID whose first three fields are
// little-endian, so that they are byte-swapped, written "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
// its age is always 0 and is left out. Empty for an empty build id.
std::string DebugIdFromBuildId(std::span<const std::uint8_t> buildId);

}  // namespace rudevudid::delivery
