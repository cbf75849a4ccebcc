/*
 * Reads a module file's stored block and returns a copy of its debug data, with the name decoder
 * chosen by version and check word. Every failure, thrown or not, ends in nullopt.
 */
#include "reporter/capture/debug/stored_debug_data.h"

#include "reporter/config/storage/byte_io.h"
#include "reporter/config/storage/stored_block.h"

namespace rudevudid::capture {

std::optional<OwnDebugData> ReadOwnDebugData(const std::string& file,
                                             const std::optional<std::string>& password) {
    std::optional<StoredBlock> block;
    try {
        block = ReadStoredBlockFromFile(file);
    } catch (...) {
        return std::nullopt;
    }
    if (!block || !block->hasDebugPart || block->debugData.empty()) {
        return std::nullopt;
    }
    OwnDebugData own;
    // Copied as bytes, not character by character: the data may be megabytes.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block->debugData.data());
    own.bytes.assign(bytes, bytes + block->debugData.size());
    own.version = static_cast<std::uint32_t>(block->version);
    // Blocks before version 500 get the XOR decoder whatever password is given.
    if (block->version < 500) {
        own.names = std::make_shared<XorDebugNames>(kOptionsStringKey);
    } else if (CheckWordValid(block->checkWord, "")) {
        own.names = std::make_shared<PlainDebugNames>();
    } else {
        // A missing or wrong password still gives protected names, only without a password, so the
        // names stay undeciphered instead of failing.
        const bool valid = password && CheckWordValid(block->checkWord, *password);
        own.names = std::make_shared<ProtectedDebugNames>(valid ? password : std::nullopt);
    }
    return own;
}

}  // namespace rudevudid::capture
