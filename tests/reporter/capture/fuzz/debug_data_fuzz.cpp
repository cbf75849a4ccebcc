// libFuzzer target for a module's own debug data: the first byte chooses the block version and
// how names are read, the next eight give the offset looked up, the rest is the data. Nothing
// may crash, hang or read outside the data; a found location never has a negative line offset,
// an inlined call always has a line, and a function without lines never starts after the
// offset it was found for.
#include <cstdint>
#include <cstring>
#include <span>

#include "reporter/capture/debug/debug_data.h"

using namespace rudevudid::capture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 9) {
        return 0;
    }
    static constexpr std::uint32_t kVersions[] = {404, 422, 423, 450, 501, 502, 6006};
    const std::uint32_t version = kVersions[bytes[0] % std::size(kVersions)];
    std::uint64_t offset = 0;
    std::memcpy(&offset, bytes + 1, sizeof offset);
    offset %= 0x20000;
    const std::span<const std::uint8_t> data(bytes + 9, size - 9);

    static const PlainDebugNames plain;
    static const XorDebugNames xored(0x6B);
    static const ProtectedDebugNames locked(std::nullopt);
    static const ProtectedDebugNames unlocked(std::string("password"));
    const DebugNameDecoder* decoders[] = {&plain, &xored, &locked, &unlocked};
    const DebugNameDecoder& names = *decoders[(bytes[0] >> 4) % std::size(decoders)];

    const TRDDebugData debugData(data, version, names);
    for (std::uint64_t probe : {offset, offset + 1, offset + 0x100}) {
        auto location = debugData.Lookup(probe, [](std::uint64_t, std::span<std::uint8_t> out) {
            std::memset(out.data(), 0x55, out.size());
            return true;
        });
        if (location && location->lineOffset < 0) {
            __builtin_trap();
        }
        // The trailer behind the units: inlined calls and functions without lines.
        for (const TRDDebugLocation& call : debugData.InlinedAt(probe)) {
            if (call.line <= 0 || call.lineOffset < 0) {
                __builtin_trap();
            }
        }
        if (auto symbol = debugData.LookupSymbol(probe); symbol && symbol->start > probe) {
            __builtin_trap();
        }
    }
    return 0;
}
