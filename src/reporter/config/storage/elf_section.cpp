/*
 * Locates a named section in a little-endian ELF image by reading only the file header, the
 * section header table and the section-name string table through a ByteSource. FindElfSection
 * takes the table's offset, entry size, count and name-table index from the header, and turns to
 * section zero when the count or index does not fit its 16-bit field. It then walks the entries
 * and compares each one's name. Little and ReadSectionHeader decode just the few fields needed,
 * for either word size.
 */
#include "reporter/config/storage/elf_section.h"

#include <string>

#include "reporter/config/options/errors.h"

namespace rudevudid::capture {
namespace {

constexpr uint32_t kSectionNoBits = 8;       // SHT_NOBITS: a section without bytes in the file
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX
// A section table or name table beyond this is not one we are going to read.
constexpr uint64_t kMaxTableSize = 16u << 20;

// Builds a value from count bytes stored lowest first; for example, the bytes 34 12 give 0x1234.
uint64_t Little(const std::string& bytes, std::size_t offset, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    }
    return value;
}

struct SectionHeader {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

// The 64-bit layout keeps offset and size as 8-byte fields at 24 and 32; the 32-bit layout keeps
// them as 4-byte fields at 16 and 20. Either way, `at` must leave a full minimum entry in bytes.
SectionHeader ReadSectionHeader(const std::string& bytes, std::size_t at, bool is64) {
    SectionHeader header;
    header.name = static_cast<uint32_t>(Little(bytes, at, 4));
    header.type = static_cast<uint32_t>(Little(bytes, at + 4, 4));
    if (is64) {
        header.offset = Little(bytes, at + 24, 8);
        header.size = Little(bytes, at + 32, 8);
        header.link = static_cast<uint32_t>(Little(bytes, at + 40, 4));
    } else {
        header.offset = Little(bytes, at + 16, 4);
        header.size = Little(bytes, at + 20, 4);
        header.link = static_cast<uint32_t>(Little(bytes, at + 24, 4));
    }
    return header;
}

}  // namespace

std::optional<ElfSectionLocation> FindElfSection(const ByteSource& file, std::string_view name) {
    std::string header;
    // Reads 64 bytes when the file has them, else the 52 of a 32-bit header; a smaller file cannot
    // hold either.
    if (file.Size() < 52 || !file.Read(0, file.Size() < 64 ? 52 : 64, header)) {
        return std::nullopt;
    }
    // Byte 5 must be 1 (little-endian); big-endian files yield nothing.
    if (header.compare(0, 4,
                       "\x7F"
                       "ELF") != 0 ||
        header[5] != 1 /* little-endian */) {
        return std::nullopt;
    }
    // Byte 4 is the class: 2 means 64-bit, 1 means 32-bit, and any other value yields nothing.
    const bool is64 = header[4] == 2;
    if (!is64 && header[4] != 1) {
        return std::nullopt;
    }
    // A 64-bit header needs all 64 bytes, which the 52-byte read of a small file lacks.
    if (is64 && header.size() < 64) {
        return std::nullopt;
    }
    const uint64_t tableOffset = is64 ? Little(header, 40, 8) : Little(header, 32, 4);
    const uint64_t entrySize = Little(header, is64 ? 58 : 46, 2);
    uint64_t count = Little(header, is64 ? 60 : 48, 2);
    uint64_t namesIndex = Little(header, is64 ? 62 : 50, 2);
    const uint64_t minimumEntry = is64 ? 64 : 40;
    if (tableOffset == 0) {
        return std::nullopt;  // no section table at all
    }
    // Smaller entries would let ReadSectionHeader read past the fields of the last entry.
    if (entrySize < minimumEntry) {
        throw EOptionsFormatError("The ELF section headers are too small.");
    }
    if (count == 0 || namesIndex == kExtendedIndex) {
        // Many sections: the real numbers live in section 0.
        std::string first;
        if (!file.Read(tableOffset, static_cast<std::size_t>(minimumEntry), first)) {
            throw EOptionsFormatError("The ELF section table lies outside the file.");
        }
        const SectionHeader zero = ReadSectionHeader(first, 0, is64);
        if (count == 0) {
            count = zero.size;
        }
        if (namesIndex == kExtendedIndex) {
            namesIndex = zero.link;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    // Dividing instead of multiplying keeps count times entrySize from overflowing; with 64-byte
    // entries, at most 262144 sections fit in the 16 MiB limit.
    if (count > kMaxTableSize / entrySize) {
        throw EOptionsFormatError("The ELF section table is too large.");
    }
    std::string table;
    if (!file.Read(tableOffset, static_cast<std::size_t>(count * entrySize), table)) {
        throw EOptionsFormatError("The ELF section table lies outside the file.");
    }
    if (namesIndex >= count) {
        throw EOptionsFormatError("The ELF section names table does not exist.");
    }
    const SectionHeader namesHeader =
        ReadSectionHeader(table, static_cast<std::size_t>(namesIndex * entrySize), is64);
    // A NOBITS names table has no bytes in the file to read.
    if (namesHeader.type == kSectionNoBits || namesHeader.size > kMaxTableSize) {
        throw EOptionsFormatError("The ELF section names table cannot be read.");
    }
    std::string names;
    if (!file.Read(namesHeader.offset, static_cast<std::size_t>(namesHeader.size), names)) {
        throw EOptionsFormatError("The ELF section names table lies outside the file.");
    }
    for (uint64_t i = 0; i < count; ++i) {
        const SectionHeader section =
            ReadSectionHeader(table, static_cast<std::size_t>(i * entrySize), is64);
        // Skips entries whose name offset lies outside the names table.
        if (section.name >= names.size()) {
            continue;
        }
        // A name with no terminating NUL runs to the end of the table.
        const std::size_t end = names.find('\0', section.name);
        const std::string_view sectionName = std::string_view(names).substr(
            section.name, end == std::string::npos ? std::string::npos : end - section.name);
        // A matching NOBITS entry is passed over, so a later section of the same name with
        // contents can still be found.
        if (sectionName != name || section.type == kSectionNoBits) {
            continue;
        }
        // Bounds the section against the real file size, with the subtraction form for the same
        // overflow reason.
        if (section.offset > file.Size() || section.size > file.Size() - section.offset) {
            throw EOptionsFormatError("The section " + std::string(name) +
                                      " lies outside the file.");
        }
        return ElfSectionLocation{section.offset, section.size};
    }
    return std::nullopt;
}

}  // namespace rudevudid::capture
