#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "reporter/x86/instruction_length.h"

namespace rudevudid::capture {

// The bytes of a 5-byte relative jump (E9 rel32).
constexpr std::size_t kJumpSize = 5;

// What moving a routine's first instructions into a trampoline takes.
struct TrampolinePlan {
    std::vector<InstructionShape> moved;  // whole instructions covering at least 5 bytes
    std::size_t movedBytes = 0;
    // The moved bytes, the jump back and one added jump per short branch that leaves them.
    std::size_t trampolineSize = 0;
    // Every address that the trampoline's relative operands must reach from where it is placed
    // (the jump back, moved branch targets, RIP-relative data), lowest and highest.
    std::uintptr_t lowestTarget = 0;
    std::uintptr_t highestTarget = 0;
};

// Measures the first instructions of 64-bit code at `routine` (at least `available` bytes
// readable). Empty when they cannot be moved: the routine returns or jumps away before 5 bytes,
// or a moved branch has a 16-bit displacement. An undecodable byte counts as one byte.
std::optional<TrampolinePlan> PlanTrampoline(const std::uint8_t* routine, std::size_t available);

// Writes the trampoline for `routine` into `out` (plan.trampolineSize bytes) as it will run at
// `trampolineAddress`: the moved instructions with their relative operands pointed at their old
// targets, the jump back to the rest of the routine, and the added jumps that short branches
// out of the moved bytes take. False when a target is out of the reach of 32 bits from there.
bool BuildTrampoline(const TrampolinePlan& plan, const std::uint8_t* routine,
                     std::uintptr_t trampolineAddress, std::uint8_t* out);

// Writes E9 rel32 at `out` for a jump placed at `from` to `to`; false when out of reach.
bool EncodeJump(std::uintptr_t from, std::uintptr_t to, std::uint8_t* out);

}  // namespace rudevudid::capture
