/*
 * Decides whether a value found on a stack is a return address by looking for an x86-64 call
 * instruction that ends right before it. FindCallBefore reads 8 bytes in front of the value
 * through ReadableMemory, or 7 when the eighth cannot be read. MatchCallBefore then matches those
 * bytes through the Behind view, which counts backwards from the value. CallAddressOfReturn turns
 * a match into the address a report shows. Direct calls and FF 15 calls are also checked by
 * testing that their target or slot is readable.
 */
#include "reporter/capture/stack/call_instruction.h"

namespace rudevudid::capture {
namespace {

constexpr std::uint8_t kRexB = 0x41;
constexpr std::uint8_t kAddressSize = 0x67;

// The bytes in front of a value, counted backwards: At(1) is the byte right before it.
class Behind {
  public:
    Behind(const std::uint8_t* before, std::size_t count) : before_(before), count_(count) {}

    // Has bounds every access: a position of 0 or beyond `count` lies outside, so At gives 0 and
    // Is gives false instead of reading past `before`.
    bool Has(std::size_t back) const { return back >= 1 && back <= count_; }
    std::uint8_t At(std::size_t back) const { return Has(back) ? before_[count_ - back] : 0; }
    bool Is(std::size_t back, std::uint8_t byte) const { return Has(back) && At(back) == byte; }

    // Builds the little-endian 32-bit value whose last byte lies `back` bytes before the value:
    // with back 1, the bytes 78 56 34 12 in memory order give 0x12345678.
    std::int32_t Int32Ending(std::size_t back) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(At(back + 3 - i)) << (8 * i);
        }
        return static_cast<std::int32_t>(value);
    }

  private:
    const std::uint8_t* before_;
    std::size_t count_;
};

bool OneOf(std::uint8_t byte, std::initializer_list<std::uint8_t> set) {
    for (std::uint8_t member : set) {
        if (byte == member) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<CallSite> MatchCallBefore(std::uintptr_t value, const std::uint8_t* before,
                                        std::size_t count, ReadableMemory& memory) {
    const Behind bytes(before, count);
    // A form of `length` bytes that may also stand behind the REX prefix 41.
    auto at = [&](std::size_t length) -> std::optional<CallSite> {
        // The REX prefix 41 sits one byte further back: for length 2 with 41 three bytes back, the
        // call starts at value - 3; without it, at value - 2.
        return CallSite{value - length - (bytes.Is(length + 1, kRexB) ? 1 : 0), std::nullopt};
    };

    if (bytes.Is(5, 0xE8)) {
        // The rel32 of an E8 call counts from the end of the instruction, which is `value` itself;
        // the cast keeps its sign, so negative displacements reach backwards.
        const std::uintptr_t target = value + static_cast<std::intptr_t>(bytes.Int32Ending(1));
        if (!memory.IsReadable(target, 1)) {
            return std::nullopt;
        }
        // Behind the address-size prefix the call is 6 bytes long, so it starts at value - 6.
        return CallSite{value - (bytes.Is(6, kAddressSize) ? 6 : 5), target};
    }
    if (bytes.Is(2, 0xFF) && bytes.At(1) >= 0xD0 && bytes.At(1) <= 0xD7) {
        return at(2);
    }
    // Here and in the disp8 and disp32 lists below, the forms with 14 and 15 (or 54 and 94) are
    // left out, because a SIB byte or a RIP-relative displacement follows them; those forms are
    // matched separately further down.
    if (bytes.Is(2, 0xFF) && OneOf(bytes.At(1), {0x10, 0x11, 0x12, 0x13, 0x16, 0x17})) {
        return at(2);
    }
    if (bytes.Is(3, 0xFF) && OneOf(bytes.At(2), {0x50, 0x51, 0x52, 0x53, 0x55, 0x56, 0x57})) {
        return at(3);
    }
    if (bytes.Is(6, 0xFF) && OneOf(bytes.At(5), {0x90, 0x91, 0x92, 0x93, 0x95, 0x96, 0x97})) {
        return at(6);
    }
    if (bytes.Is(3, 0xFF) && bytes.Is(2, 0x14) && bytes.Is(1, 0x24)) {
        return at(3);
    }
    if (bytes.Is(4, 0xFF) && bytes.Is(3, 0x54) && bytes.Is(2, 0x24)) {
        return at(4);
    }
    if (bytes.Is(7, 0xFF) && bytes.Is(6, 0x94) && bytes.Is(5, 0x24)) {
        return at(7);
    }
    // FF 15 reads its target from a slot at value + disp32; only that slot's readability is
    // tested, and no target is given.
    if (bytes.Is(6, 0xFF) && bytes.Is(5, 0x15)) {
        const std::uintptr_t slot = value + static_cast<std::intptr_t>(bytes.Int32Ending(1));
        if (!memory.IsReadable(slot, sizeof(std::uintptr_t))) {
            return std::nullopt;
        }
        return CallSite{value - 6, std::nullopt};
    }
    // No encoding matched, so the value is not taken as a return address.
    return std::nullopt;
}

std::optional<CallSite> FindCallBefore(std::uintptr_t returnAddress, ReadableMemory& memory) {
    // Tries 8 bytes first so that 41 FF 94 24 disp32 can match. Seven bytes still cover every
    // other form, for values that lie 7 bytes into a readable region; returnAddress >= count keeps
    // the subtraction from wrapping.
    std::uint8_t before[kLongestCall];
    for (std::size_t count : {kLongestCall, kLongestCall - 1}) {
        if (returnAddress >= count && memory.IsReadable(returnAddress - count, count)) {
            // A read that fails after a passed test (memory unmapped since the regions were read)
            // ends the search instead of trying fewer bytes.
            if (!memory.Read(returnAddress - count, before, count)) {
                return std::nullopt;
            }
            return MatchCallBefore(returnAddress, before, count, memory);
        }
    }
    return std::nullopt;
}

std::uintptr_t CallAddressOfReturn(std::uintptr_t returnAddress, ReadableMemory& memory) {
    const std::optional<CallSite> call = FindCallBefore(returnAddress, memory);
    return call ? call->instruction : returnAddress - 1;
}

}  // namespace rudevudid::capture
