/*
 * Relocates a routine's first instructions into a trampoline. PlanTrampoline decodes instructions
 * from the routine's start until at least the 5-byte jump is covered, records where relative
 * branches and RIP-relative operands point, and sizes the trampoline. BuildTrampoline then copies
 * those bytes, recomputes each outside displacement for the new address, gives short branches that
 * leave the moved bytes a full jump, and ends with a jump back to the rest of the routine.
 * EncodeJump writes the jmp rel32 used for the patch and for those jumps.
 */
#include "reporter/hooks/trampoline_builder.h"

#include <algorithm>
#include <cstring>

namespace rudevudid::capture {
namespace {

std::int64_t ReadSigned(const std::uint8_t* at, std::size_t size) {
    // A one-byte displacement is sign-extended; any other size is read as four bytes, since
    // PlanTrampoline rejects two-byte ones.
    if (size == 1) {
        return static_cast<std::int8_t>(at[0]);
    }
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool FitsIn32Bits(std::int64_t value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

bool WriteDisplacement32(std::int64_t value, std::uint8_t* at) {
    // Fails instead of truncating, so an unreachable target is never encoded.
    if (!FitsIn32Bits(value)) {
        return false;
    }
    auto narrow = static_cast<std::int32_t>(value);
    std::memcpy(at, &narrow, sizeof narrow);
    return true;
}

// An instruction after which the routine does not go on to the next byte: a return or an
// unconditional jump. Patching past one would overwrite whatever follows the routine.
bool EndsTheRoutine(const std::uint8_t* code, const InstructionShape& shape) {
    if (shape.map != kMapOneByte) {
        return false;
    }
    switch (shape.opcode) {
        // ret imm16, ret, far ret imm16, far ret, iret, jmp rel32 and jmp rel8.
        case 0xC2:
        case 0xC3:
        case 0xCA:
        case 0xCB:
        case 0xCF:
        case 0xE9:
        case 0xEB:
            return true;
        case 0xFF: {
            // The ModRM reg field selects the operation; /4 and /5 are the indirect near and far
            // jumps.
            std::uint8_t operation = (code[shape.modrmOffset] >> 3) & 0x07;
            return operation == 4 || operation == 5;
        }
        default:
            return false;
    }
}

std::uintptr_t BranchTarget(std::uintptr_t start, const std::uint8_t* code,
                            const InstructionShape& shape) {
    // A 2-byte short jump at 0x1000 with displacement -2 targets 0x1000 + 2 - 2 = 0x1000, itself.
    return start + shape.length + ReadSigned(code + shape.immediateOffset, shape.immediateSize);
}

std::uintptr_t RipTarget(std::uintptr_t start, const std::uint8_t* code,
                         const InstructionShape& shape) {
    // RIP-relative addressing counts from the end of the whole instruction, including any
    // immediate after the displacement.
    return start + shape.length + ReadSigned(code + shape.displacementOffset, 4);
}

}  // namespace

bool EncodeJump(std::uintptr_t from, std::uintptr_t to, std::uint8_t* out) {
    out[0] = 0xE9;
    // From 0x1000 to 0x2000 the displacement is 0x2000 - 0x1005 = 0xFFB; beyond 32 bits it fails.
    return WriteDisplacement32(static_cast<std::int64_t>(to - (from + kJumpSize)), out + 1);
}

std::optional<TrampolinePlan> PlanTrampoline(const std::uint8_t* routine, std::size_t available) {
    TrampolinePlan plan;
    auto start = reinterpret_cast<std::uintptr_t>(routine);
    std::vector<std::uintptr_t> targets;
    while (plan.movedBytes < kJumpSize) {
        if (plan.movedBytes >= available) {
            return std::nullopt;
        }
        const std::uint8_t* code = routine + plan.movedBytes;
        InstructionShape shape =
            MeasureInstruction(code, available - plan.movedBytes, CodeMode::Bits64);
        if (!shape.valid) {
            shape = InstructionShape{};
            shape.length = 1;  // an undecodable byte is moved as it is
        }
        // A return or jump that ends at or past the patch's end is moved; one that ends sooner
        // would leave the patch covering bytes outside the routine.
        if (shape.valid && EndsTheRoutine(code, shape) &&
            plan.movedBytes + shape.length < kJumpSize) {
            return std::nullopt;
        }
        std::uintptr_t at = start + plan.movedBytes;
        if (shape.branch != RelativeBranch::None) {
            // A 16-bit displacement cannot be rewritten by BuildTrampoline, which handles only 8
            // and 32 bits.
            if (shape.immediateSize == 2) {
                return std::nullopt;
            }
            targets.push_back(BranchTarget(at, code, shape));
        }
        if (shape.ripRelative) {
            targets.push_back(RipTarget(at, code, shape));
        }
        plan.movedBytes += shape.length;
        plan.moved.push_back(shape);
    }
    plan.trampolineSize = plan.movedBytes + kJumpSize;
    // The jump back to the rest of the routine must also reach, so its target joins the range.
    targets.push_back(start + plan.movedBytes);
    std::size_t offset = 0;
    for (const InstructionShape& shape : plan.moved) {
        // Mirrors BuildTrampoline: 7 moved bytes with one short branch leaving them give 7 + 5 + 5
        // = 17 bytes.
        if (shape.branch != RelativeBranch::None && shape.immediateSize == 1) {
            std::uintptr_t target = BranchTarget(start + offset, routine + offset, shape);
            if (target < start || target >= start + plan.movedBytes) {
                plan.trampolineSize += kJumpSize;
            }
        }
        offset += shape.length;
    }
    // These bounds let the caller place the trampoline within 32-bit reach of every target.
    plan.lowestTarget = *std::min_element(targets.begin(), targets.end());
    plan.highestTarget = *std::max_element(targets.begin(), targets.end());
    return plan;
}

bool BuildTrampoline(const TrampolinePlan& plan, const std::uint8_t* routine,
                     std::uintptr_t trampolineAddress, std::uint8_t* out) {
    auto start = reinterpret_cast<std::uintptr_t>(routine);
    std::uintptr_t movedEnd = start + plan.movedBytes;
    // Copied whole and patched in place, since every instruction keeps its length and offset.
    std::memcpy(out, routine, plan.movedBytes);
    // Added jumps follow the jump back, one per leaving short branch, in order.
    std::size_t addedJump = plan.movedBytes + kJumpSize;
    std::size_t offset = 0;
    for (const InstructionShape& shape : plan.moved) {
        const std::uint8_t* code = routine + offset;
        std::uint8_t* copy = out + offset;
        std::uintptr_t oldStart = start + offset;
        std::uintptr_t newEnd = trampolineAddress + offset + shape.length;
        if (shape.branch != RelativeBranch::None) {
            std::uintptr_t target = BranchTarget(oldStart, code, shape);
            // A branch inside the moved bytes keeps its displacement, as their relative positions
            // are unchanged.
            bool leaves = target < start || target >= movedEnd;
            if (leaves && shape.immediateSize == 1) {
                // A short branch cannot reach back; it takes an added jump that can.
                copy[shape.immediateOffset] =
                    static_cast<std::uint8_t>(trampolineAddress + addedJump - newEnd);
                if (!EncodeJump(trampolineAddress + addedJump, target, out + addedJump)) {
                    return false;
                }
                addedJump += kJumpSize;
            } else if (leaves && !WriteDisplacement32(static_cast<std::int64_t>(target - newEnd),
                                                      copy + shape.immediateOffset)) {
                return false;
            }
        }
        if (shape.ripRelative &&
            !WriteDisplacement32(
                static_cast<std::int64_t>(RipTarget(oldStart, code, shape) - newEnd),
                copy + shape.displacementOffset)) {
            return false;
        }
        offset += shape.length;
    }
    // Placed right after the moved bytes, it continues at the first instruction that was not
    // moved.
    return EncodeJump(trampolineAddress + plan.movedBytes, movedEnd, out + plan.movedBytes);
}

}  // namespace rudevudid::capture
