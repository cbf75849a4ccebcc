#pragma once

#include <cstdint>
#include <string>

namespace rudevudid::delivery {

// The records of a ZIP archive around its entries' data: the local header before each entry,
// the central directory after them and the end records. Every entry is deflated (method 8) and
// marked as made on Unix, a regular file of mode 0644: readers then take its name as the bytes
// it is, without translating from a DOS code page, and give the file that mode. Sizes and
// offsets of 4 GiB and more, and 65535 entries and more, are written with the 64-bit
// extension of the format; everything smaller keeps the classic records.
struct ZipEntryRecord {
    std::string name;
    uint16_t flags = 0;  // general purpose bits: 0 encrypted, 11 UTF-8 name
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;             // of the file's bytes
    uint64_t compressedSize = 0;  // the bytes stored, encryption header included
    uint64_t size = 0;            // the file's bytes
    uint64_t offset = 0;          // where the local header starts
};

// The local header that precedes the entry's stored bytes.
std::string LocalHeader(const ZipEntryRecord& entry);

// The entry's record in the central directory.
std::string CentralHeader(const ZipEntryRecord& entry);

// What follows the central directory of `entryCount` entries, `directorySize` bytes long at
// `directoryOffset`: the end of central directory record without an archive comment, preceded
// by the 64-bit end record and its locator when a count, size or offset needs them.
std::string ArchiveEnd(uint64_t entryCount, uint64_t directoryOffset, uint64_t directorySize);

}  // namespace rudevudid::delivery
