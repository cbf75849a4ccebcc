#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/config/storage/byte_source.h"
#include "reporter/config/storage/stored_block_format.h"

namespace rudevudid::capture {

// The block of stored settings that the build step puts into a module: its reporter options,
// the leak-tracking flags, a table of the module's routines and the module's debug data. It is
// an ELF section named RDDATA of the module's file, or a block appended to the file.

// One routine of the module named by number (offset relative to the module's load base).
struct RoutineEntry {
    uint8_t id = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    bool operator==(const RoutineEntry&) const = default;
};

struct StoredBlock {
    // The version that wrote the block, 600 to 602 already read as 6000 to 6002.
    int version = kOptionsVersion;
    // The build's time as a day count from 30 December 1899, in UTC (0: unknown).
    double compilationTime = 0;
    // Read only by the leak-tracking memory manager; present from version 6000.
    uint8_t leakTrackingFlags = 0;
    uint8_t leakUseExecutableFlags = 0;
    std::vector<RoutineEntry> routines;
    // The options in their stored layout, uncompressed, for LoadFromBytes with `version`.
    std::string options;
    // Whether the part after the options (check word and debug data) is there, or is to be
    // written.
    bool hasDebugPart = false;
    // The debug-data password's check word (ProtectedCheckWord); from version 500.
    uint32_t checkWord = 0;
    // The module's binary debug data, uncompressed.
    std::string debugData;

    const RoutineEntry* FindRoutine(uint8_t id) const;
};

// The bytes of an RDDATA section: magic, version, compilation time, for 6000 and above the two
// leak bytes; from 500 the routine table (uint32 byte length, 9 bytes an entry) and the zlib
// options (uint32 length and the stream), then unless `optionsOnly` the check word and, to the
// end, a zlib stream of uint32 length plus debug data; from 450 to 499 one zlib stream of the
// options, uint32 length and debug data; below 450 the same uncompressed. Throws
// EOptionsFormatError with the reason when the bytes are not a usable block.
StoredBlock ParseStoredBlockSection(std::string_view section, bool optionsOnly = false);

// A block appended to a module file, from its version to the end of its debug data (without the
// length and magic that follow it): version, compilation time, the uncompressed options, uint32
// length and debug data.
StoredBlock ParseAppendedStoredBlock(std::string_view block, bool optionsOnly = false);

// The inverse of the two parsers; the appended form includes its length and magic. `version`
// decides the layout (the options bytes must be in that version's layout).
std::string SerializeStoredBlockSection(const StoredBlock& block);
std::string SerializeAppendedStoredBlock(const StoredBlock& block);

enum class StoredBlockForm { kSection, kAppended };

struct StoredBlockLocation {
    StoredBlockForm form = StoredBlockForm::kSection;
    uint64_t offset = 0;  // of the section's bytes, or of the appended block's version field
    uint64_t size = 0;    // including, for the appended form, the length and magic
};

// A module file's block: its RDDATA section when it has one, else a block appended to the file.
// Nothing when it has neither; EOptionsFormatError when the block there cannot be used.
std::optional<StoredBlock> ReadStoredBlock(const ByteSource& file, bool optionsOnly = false,
                                           StoredBlockLocation* where = nullptr);
// The same on a file; std::runtime_error when the file cannot be opened.
std::optional<StoredBlock> ReadStoredBlockFromFile(const std::string& fileName,
                                                   bool optionsOnly = false,
                                                   StoredBlockLocation* where = nullptr);

struct StoredOptionsResult {
    // A usable block was found and its options loaded.
    bool found = false;
    // The block read, or (when none was usable) an empty block of version 6006 without a
    // compilation time.
    StoredBlock block;
    // Why a block that exists was not used; empty otherwise.
    std::string error;
};

// How a module's options reach the reporter: the options from the module file's stored block.
// Every failure (no block, bad magic, newer version, data that does not inflate or parse) ends
// in default options; nothing is thrown.
StoredOptionsResult LoadStoredOptions(const std::string& moduleFileName,
                                      TRurudoModuleOptions& options, bool optionsOnly = false);
StoredOptionsResult LoadStoredOptions(const ByteSource& moduleFile, TRurudoModuleOptions& options,
                                      bool optionsOnly = false);

// The check word of a debug-data password: the block's magic (4 bytes, little-endian) encrypted
// with the password's block cipher in the chained buffer form, read back little-endian. A password
// is valid for a block when the block's check word decrypts to the magic.
uint32_t ProtectedCheckWord(std::string_view password);
bool CheckWordValid(uint32_t checkWord, std::string_view password);

// Compilation times: a day count from 30 December 1899 (the stored form) and Unix seconds.
double DayCountFromUnixTime(std::time_t seconds);
std::time_t UnixTimeFromDayCount(double days);

}  // namespace rudevudid::capture
