/*
 * Reads the program's leak-tracking flags from its own executable through /proc/self/exe, using
 * only open, pread and close. FlagsOfFile checks the ELF header, walks the section headers and
 * compares each section's name with the stored block's section name. It passes the first match to
 * FlagsOfSection, which checks the block's head and picks out the flags byte. Any failed read or
 * check yields 0, which leaves tracking off.
 */
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "reporter/config/storage/stored_block_format.h"
#include "reporter/sources/leaks/stored_flags.h"

namespace rudevudid::leaks {
namespace {

using capture::kStoredBlockSectionName;

// A short read counts as a failure, the same as an error, so callers never go on with a partly
// filled buffer.
bool ReadAt(int file, void* buffer, std::size_t size, off_t offset) {
    return ::pread(file, buffer, size, offset) == static_cast<ssize_t>(size);
}

std::uint8_t FlagsOfSection(int file, const Elf64_Shdr& section) {
    unsigned char head[16];
    // A NOBITS section has no bytes in the file, so its sh_offset cannot be read from.
    if (section.sh_type == SHT_NOBITS || section.sh_size < sizeof head ||
        !ReadAt(file, head, sizeof head, static_cast<off_t>(section.sh_offset))) {
        return 0;
    }
    std::uint32_t magic;
    std::uint16_t version;
    std::memcpy(&magic, head, sizeof magic);
    std::memcpy(&version, head + 4, sizeof version);
    // A block that the reporter cannot read (a later reporter's) switches nothing on either.
    if (!capture::IsStoredBlockMagic(magic) || !capture::StoredVersionUsable(version) ||
        capture::NormalizedStoredVersion(version) < capture::kLeakFlagsVersion) {
        return 0;
    }
    return head[capture::kLeakFlagsOffset];
}

std::uint8_t FlagsOfFile(int file) {
    Elf64_Ehdr header;
    // Only 64-bit files whose section entries have the size of Elf64_Shdr are read; a string-table
    // index at or past e_shnum would point outside the section table.
    if (!ReadAt(file, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum) {
        return 0;
    }
    const auto sectionAt = [&](unsigned index, Elf64_Shdr& out) {
        return ReadAt(file, &out, sizeof out,
                      static_cast<off_t>(header.e_shoff + index * sizeof(Elf64_Shdr)));
    };
    Elf64_Shdr names;
    if (!sectionAt(header.e_shstrndx, names)) {
        return 0;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        char name[sizeof kStoredBlockSectionName];
        // The name offset must lie inside the string table; the first section whose name matches
        // decides, even when its block then turns out unusable and yields 0.
        if (sectionAt(i, section) && section.sh_name < names.sh_size &&
            ReadAt(file, name, sizeof name,
                   static_cast<off_t>(names.sh_offset + section.sh_name)) &&
            std::memcmp(name, kStoredBlockSectionName, sizeof name) == 0) {
            return FlagsOfSection(file, section);
        }
    }
    return 0;
}

}  // namespace

std::uint8_t ReadLeakTrackingFlags() {
    const int file = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return 0;
    }
    const std::uint8_t flags = FlagsOfFile(file);
    ::close(file);
    return flags;
}

}  // namespace rudevudid::leaks
