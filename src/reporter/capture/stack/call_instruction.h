#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "reporter/capture/stack/readable_memory.h"

namespace rudevudid::capture {

// The longest x86-64 call that the scanner recognises: 41 FF 94 24 and a 32-bit displacement.
constexpr std::size_t kLongestCall = 8;

// A call instruction found in front of a possible return address.
struct CallSite {
    std::uintptr_t instruction = 0;
    std::optional<std::uintptr_t> directTarget;  // the destination of an E8 call
};

// Matches the `count` bytes that end right before `value` (`before[count - 1]` lies at
// value - 1; count is 7 or 8) against the x86-64 call encodings, in this order: E8 rel32;
// FF D0..D7; FF 10..13, 16, 17; FF 50..53, 55..57 disp8; FF 90..93, 95..97 disp32; FF 14 24;
// FF 54 24 disp8; FF 94 24 disp32 (each also behind the REX prefix 41, which is preferred when
// present); FF 15 disp32, relative to `value`. An E8 call behind the address-size prefix 67 is
// the 6-byte call that the linker makes of an FF 15 call to a routine it finds in the same
// module (-fno-plt); the prefix is its first byte. A direct call whose target is not readable, and
// an FF 15 call whose slot is not readable, make `value` no return address. Reads only the slot and
// target tests through `memory`.
std::optional<CallSite> MatchCallBefore(std::uintptr_t value, const std::uint8_t* before,
                                        std::size_t count, ReadableMemory& memory);

// The call instruction that `returnAddress` returns from, its bytes read through `memory` (eight
// of them, or seven where the eighth cannot be read); none when no call encoding ends right
// before it.
std::optional<CallSite> FindCallBefore(std::uintptr_t returnAddress, ReadableMemory& memory);

// Where a report places a return address: the start of the call instruction in front of it,
// whatever its length; else returnAddress - 1, a byte that still lies in the calling line.
std::uintptr_t CallAddressOfReturn(std::uintptr_t returnAddress, ReadableMemory& memory);

}  // namespace rudevudid::capture
