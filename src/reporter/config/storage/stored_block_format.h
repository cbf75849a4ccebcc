#pragma once

#include <cstddef>
#include <cstdint>

// The fixed marks and the version rule of the stored block, for everything that reads or writes
// one: the reporter's reader and writer, the build step and the leak-tracking manager. The leak
// manager reads its flags before anything else of the program runs, so this header holds values
// and inline functions only and pulls in nothing of the reporter.
namespace rudevudid::capture {

inline constexpr std::uint32_t kStoredBlockMagic = 0x100FAB10;
inline constexpr std::uint32_t kStoredBlockOldMagic = 0x000FAB10;
inline constexpr char kStoredBlockSectionName[] = "RDDATA";

// The version this reporter writes, and the newest one it reads.
inline constexpr int kStoredBlockVersion = 6006;

// From this version on the block holds the two leak-tracking bytes, right after the magic
// (4 bytes), the version (2) and the compilation time (8).
inline constexpr int kLeakFlagsVersion = 6000;
inline constexpr std::size_t kLeakFlagsOffset = 14;

constexpr bool IsStoredBlockMagic(std::uint32_t magic) {
    return magic == kStoredBlockMagic || magic == kStoredBlockOldMagic;
}

// Versions 600, 601 and 602 were written with one digit short: they are 6000 to 6002.
constexpr int NormalizedStoredVersion(int version) {
    return version >= 600 && version <= 602 ? version + 5400 : version;
}

// Whether a block of this stored version can be read: a later reporter's block cannot.
constexpr bool StoredVersionUsable(int version) {
    version = NormalizedStoredVersion(version);
    return version >= 0 && version <= kStoredBlockVersion;
}

}  // namespace rudevudid::capture
