/*
 * Follows a PLT-style indirect jump to the address stored in its memory slot. An endbr64 and an F2
 * (bnd) byte are stepped over, FF 25 is required, and the pointer is loaded from the slot its
 * displacement reaches. Any failed check gives back the input address unchanged.
 */
#include "reporter/x86/import_thunk.h"

#include <cstdint>
#include <cstring>

#include "reporter/base/code_memory.h"

namespace rudevudid::capture {

const void* ResolveImportThunk(const void* address) {
    // endbr64 (4 bytes), bnd (1) and the jump (6) at most.
    constexpr std::size_t kLongestThunk = 11;
    if (address == nullptr || !IsReadableMemory(address, kLongestThunk)) {
        return address;
    }
    const auto* code = static_cast<const std::uint8_t*>(address);
    static constexpr std::uint8_t kEndbr64[] = {0xF3, 0x0F, 0x1E, 0xFA};
    if (std::memcmp(code, kEndbr64, sizeof kEndbr64) == 0) {
        code += sizeof kEndbr64;
    }
    if (code[0] == 0xF2) {
        ++code;
    }
    if (code[0] != 0xFF || code[1] != 0x25) {
        return address;
    }
    std::int32_t displacement;
    std::memcpy(&displacement, code + 2, sizeof displacement);
    // The displacement counts from the end of the 6-byte jump: a jump at 0x1000 with displacement
    // 0x20 reads its slot at 0x1026.
    const std::uint8_t* slot = code + 6 + displacement;
    const void* target;
    if (!IsReadableMemory(slot, sizeof target)) {
        return address;
    }
    std::memcpy(&target, slot, sizeof target);
    return target;
}

}  // namespace rudevudid::capture
