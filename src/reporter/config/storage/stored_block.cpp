/*
 * Reads and writes the stored block that carries a module's options, optional debug data and, from
 * version 500, a routine table. The block sits either in an ELF section or appended to the file
 * behind an 8-byte trailer. Parsing branches on the normalized version. From 500, the options and
 * the debug data are compressed separately. From 450, the two are one compressed payload. Earlier,
 * they are raw, and the options parser itself finds where the options end. LoadStoredOptions wraps
 * reading and falls back to defaults on any failure, and the file also holds the password check
 * word and the day-count time conversions.
 */
#include "reporter/config/storage/stored_block.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "reporter/base/codecs/block_cipher.h"
#include "reporter/config/options/errors.h"
#include "reporter/config/storage/byte_io.h"
#include "reporter/config/storage/elf_section.h"
#include "reporter/config/storage/zlib_data.h"

namespace rudevudid::capture {
namespace {

// Limits on what a block may inflate to: options take a few kilobytes and debug data a few
// megabytes; anything near these is damage or malice, not a module of ours.
constexpr std::size_t kMaxOptionsSize = 16u << 20;
// These limits are passed to inflation; kMaxBlockSize caps the bytes read from the file before
// parsing.
constexpr std::size_t kMaxDebugSize = 512u << 20;
constexpr uint64_t kMaxBlockSize = 1u << 30;
constexpr std::size_t kRoutineEntrySize = 9;
constexpr double kUnixEpochDayCount = 25569.0;  // 1 January 1970 counted from 30 December 1899

// The stored 16-bit value is normalized before the check. Callers then branch on the normalized
// number, never on the raw one.
int ReadVersion(OptionsReader& reader) {
    const int version = NormalizedStoredVersion(reader.U16());
    if (!StoredVersionUsable(version)) {
        throw EOptionsFormatError("The stored block's version " + std::to_string(version) +
                                  " is newer than this reporter's (" +
                                  std::to_string(kStoredBlockVersion) + ").");
    }
    return version;
}

// uint32 length and that many bytes of debug data.
std::string ReadDebugData(std::string_view bytes) {
    // Any bytes after the declared length are ignored.
    OptionsReader reader(bytes);
    const uint32_t length = reader.U32();
    return std::string(reader.Bytes(length));
}

// Produces the same length-prefixed form that ReadDebugData reads back.
std::string DebugPart(const StoredBlock& block) {
    ByteWriter writer;
    writer.U32(static_cast<uint32_t>(block.debugData.size()));
    writer.Bytes(block.debugData);
    return writer.Take();
}

// For the layouts that keep the options and the debug data together: the options take what a
// parse of them takes.
void SplitOptionsAndDebug(std::string_view payload, StoredBlock& block, bool optionsOnly) {
    // The scratch object is parsed only to learn how many bytes the options occupy, and its values
    // are discarded. The debug data must start right after those bytes.
    TRurudoModuleOptions scratch("", false);
    const std::size_t used = scratch.LoadFromBytes(payload, block.version);
    block.options = std::string(payload.substr(0, used));
    if (!optionsOnly) {
        block.debugData = ReadDebugData(payload.substr(used));
        block.hasDebugPart = true;
    }
}

}  // namespace

// Returns the first entry with the id, or null when none matches.
const RoutineEntry* StoredBlock::FindRoutine(uint8_t id) const {
    for (const RoutineEntry& entry : routines) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

StoredBlock ParseStoredBlockSection(std::string_view section, bool optionsOnly) {
    OptionsReader reader(section);
    const uint32_t magic = reader.U32();
    if (!IsStoredBlockMagic(magic)) {
        throw EOptionsFormatError("The stored block does not begin with its magic number.");
    }
    StoredBlock block;
    block.version = ReadVersion(reader);
    block.compilationTime = reader.F64();
    if (block.version >= kLeakFlagsVersion) {
        block.leakTrackingFlags = reader.U8();
        block.leakUseExecutableFlags = reader.U8();
    }
    if (block.version >= 500) {
        const uint32_t tableLength = reader.U32();
        // Each entry is a u8 id, a u32 offset and a u32 size, which makes 9 bytes. A length of 27
        // is read as 3 entries, while 28 is rejected.
        if (tableLength % kRoutineEntrySize != 0) {
            throw EOptionsFormatError(
                "The routine table's length is not a whole number of entries.");
        }
        OptionsReader table(reader.Bytes(tableLength));
        while (table.Remaining() > 0) {
            RoutineEntry entry;
            entry.id = table.U8();
            entry.offset = table.U32();
            entry.size = table.U32();
            block.routines.push_back(entry);
        }
        const uint32_t compressedLength = reader.U32();
        block.options = InflateZlib(reader.Bytes(compressedLength), kMaxOptionsSize);
        // The debug part is optional and present only when bytes remain after the options. Its
        // check word comes first, and the extra 4 in the limit leaves room for the length field
        // that DebugPart writes.
        if (!optionsOnly && reader.Remaining() > 0) {
            block.checkWord = reader.U32();
            block.debugData =
                InflateLengthPrefixed(reader.Bytes(reader.Remaining()), kMaxDebugSize + 4);
            block.hasDebugPart = true;
        }
        return block;
    }
    const std::string_view rest = reader.Bytes(reader.Remaining());
    // Versions 450 to 499 compress the options and debug data as one payload; below 450 they are
    // raw.
    if (block.version >= 450) {
        SplitOptionsAndDebug(InflateZlib(rest, kMaxOptionsSize + kMaxDebugSize), block,
                             optionsOnly);
    } else {
        SplitOptionsAndDebug(rest, block, optionsOnly);
    }
    return block;
}

StoredBlock ParseAppendedStoredBlock(std::string_view bytes, bool optionsOnly) {
    OptionsReader reader(bytes);
    StoredBlock block;
    block.version = ReadVersion(reader);
    block.compilationTime = reader.F64();
    SplitOptionsAndDebug(reader.Bytes(reader.Remaining()), block, optionsOnly);
    return block;
}

// The raw version is written but the layout follows the normalized one, mirroring the parser,
// which normalizes on reading.
std::string SerializeStoredBlockSection(const StoredBlock& block) {
    const int version = NormalizedStoredVersion(block.version);
    ByteWriter writer;
    writer.U32(kStoredBlockMagic);
    writer.U16(static_cast<uint16_t>(block.version));
    writer.F64(block.compilationTime);
    if (version >= kLeakFlagsVersion) {
        writer.U8(block.leakTrackingFlags);
        writer.U8(block.leakUseExecutableFlags);
    }
    if (version >= 500) {
        writer.U32(static_cast<uint32_t>(block.routines.size() * kRoutineEntrySize));
        for (const RoutineEntry& entry : block.routines) {
            writer.U8(entry.id);
            writer.U32(entry.offset);
            writer.U32(entry.size);
        }
        const std::string options = DeflateZlib(block.options);
        writer.U32(static_cast<uint32_t>(options.size()));
        writer.Bytes(options);
        if (block.hasDebugPart) {
            writer.U32(block.checkWord);
            // The debug part is compressed with its length prefix so that the 500+ parser gets it
            // back whole.
            writer.Bytes(DeflateZlib(DebugPart(block)));
        }
        return writer.Take();
    }
    std::string payload = block.options;
    if (block.hasDebugPart) {
        payload += DebugPart(block);
    }
    writer.Bytes(version >= 450 ? DeflateZlib(payload) : payload);
    return writer.Take();
}

// The layout is version, time, options and debug part, followed by a trailer holding the length of
// everything before it and then the magic. That lets a reader find the block from the file's end.
// The debug part is always written, and there is no leading magic.
std::string SerializeAppendedStoredBlock(const StoredBlock& block) {
    ByteWriter writer;
    writer.U16(static_cast<uint16_t>(block.version));
    writer.F64(block.compilationTime);
    writer.Bytes(block.options);
    writer.Bytes(DebugPart(block));
    const uint32_t length = static_cast<uint32_t>(writer.Data().size());
    writer.U32(length);
    writer.U32(kStoredBlockMagic);
    return writer.Take();
}

// An ELF section is preferred. Otherwise the last 8 bytes are checked for the trailer. No section
// and no magic gives nothing rather than an error. For an appended block, where covers the trailer
// too: a 1000-byte file with length 200 gives start 792 and size 208.
std::optional<StoredBlock> ReadStoredBlock(const ByteSource& file, bool optionsOnly,
                                           StoredBlockLocation* where) {
    std::string bytes;
    if (const auto section = FindElfSection(file, kStoredBlockSectionName)) {
        if (section->size > kMaxBlockSize) {
            throw EOptionsFormatError("The stored block is too large.");
        }
        if (!file.Read(section->offset, static_cast<std::size_t>(section->size), bytes)) {
            throw EOptionsFormatError("The stored block cannot be read.");
        }
        if (where != nullptr) {
            *where = {StoredBlockForm::kSection, section->offset, section->size};
        }
        return ParseStoredBlockSection(bytes, optionsOnly);
    }
    const uint64_t size = file.Size();
    if (size < 8 || !file.Read(size - 8, 8, bytes)) {
        return std::nullopt;
    }
    OptionsReader trailer(bytes);
    const uint32_t length = trailer.U32();
    const uint32_t magic = trailer.U32();
    if (!IsStoredBlockMagic(magic)) {
        return std::nullopt;
    }
    // Because size is at least 8 here, size - 8 cannot underflow.
    if (length > size - 8 || length > kMaxBlockSize) {
        throw EOptionsFormatError("The appended stored block is longer than the file.");
    }
    const uint64_t start = size - 8 - length;
    if (!file.Read(start, length, bytes)) {
        throw EOptionsFormatError("The appended stored block cannot be read.");
    }
    if (where != nullptr) {
        *where = {StoredBlockForm::kAppended, start, uint64_t{length} + 8};
    }
    return ParseAppendedStoredBlock(bytes, optionsOnly);
}

std::optional<StoredBlock> ReadStoredBlockFromFile(const std::string& fileName, bool optionsOnly,
                                                   StoredBlockLocation* where) {
    const auto file = OpenFileByteSource(fileName);
    if (!file) {
        throw std::runtime_error("Cannot open the file \"" + fileName + "\".");
    }
    return ReadStoredBlock(*file, optionsOnly, where);
}

// Every exception is caught and turned into result.error. A missing block leaves the error empty.
// In both cases the block is cleared and the options reset to defaults, and exceptions from
// SetDefaults are swallowed so this never throws.
StoredOptionsResult LoadStoredOptions(const ByteSource& moduleFile, TRurudoModuleOptions& options,
                                      bool optionsOnly) {
    StoredOptionsResult result;
    try {
        std::optional<StoredBlock> block = ReadStoredBlock(moduleFile, optionsOnly);
        if (block) {
            options.LoadFromBytes(block->options, block->version);
            result.block = std::move(*block);
            result.found = true;
            return result;
        }
    } catch (const std::exception& error) {
        result.error = error.what();
    } catch (...) {
        result.error = "Unknown failure while reading the stored block.";
    }
    result.block = StoredBlock{};
    try {
        options.SetDefaults();
    } catch (...) {
    }
    return result;
}

// An unopenable file is reported like a failed read: with an error text and default options.
StoredOptionsResult LoadStoredOptions(const std::string& moduleFileName,
                                      TRurudoModuleOptions& options, bool optionsOnly) {
    const auto file = OpenFileByteSource(moduleFileName);
    if (!file) {
        StoredOptionsResult result;
        result.error = "Cannot open the file \"" + moduleFileName + "\".";
        try {
            options.SetDefaults();
        } catch (...) {
        }
        return result;
    }
    return LoadStoredOptions(*file, options, optionsOnly);
}

// The magic's four bytes, low byte first, are encrypted with the password and read back low byte
// first. CheckWordValid decrypts the same way, so a word made here with the same password compares
// equal to the magic.
uint32_t ProtectedCheckWord(std::string_view password) {
    std::string magic(4, '\0');
    for (int i = 0; i < 4; ++i) {
        magic[i] = static_cast<char>(kStoredBlockMagic >> (8 * i));
    }
    const std::string protectedBytes = BlockCipher(password).CipherEncrypt(magic);
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i) {
        word = word << 8 | static_cast<uint8_t>(protectedBytes[i]);
    }
    return word;
}

bool CheckWordValid(uint32_t checkWord, std::string_view password) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(checkWord >> (8 * i));
    }
    const std::string plain = BlockCipher(password).CipherDecrypt(bytes);
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i) {
        word = word << 8 | static_cast<uint8_t>(plain[i]);
    }
    return word == kStoredBlockMagic;
}

// Day 0 is 30 December 1899, so 86400 seconds gives 25570.0.
double DayCountFromUnixTime(std::time_t seconds) {
    return kUnixEpochDayCount + static_cast<double>(seconds) / 86400.0;
}

std::time_t UnixTimeFromDayCount(double days) {
    // The result is rounded to whole seconds, so 25570.5 gives 129600. Values that are not finite,
    // or lie outside half the int64 range, give 0, which keeps the cast defined.
    const double seconds = std::round((days - kUnixEpochDayCount) * 86400.0);
    if (!std::isfinite(seconds) ||
        seconds > static_cast<double>(std::numeric_limits<int64_t>::max() / 2) ||
        seconds < static_cast<double>(std::numeric_limits<int64_t>::min() / 2)) {
        return 0;
    }
    return static_cast<std::time_t>(seconds);
}

}  // namespace rudevudid::capture
