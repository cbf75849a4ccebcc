#pragma once

#include <cstddef>
#include <cstdint>

namespace rudevudid::capture {

// The processor mode that machine code is read in.
enum class CodeMode : std::uint8_t { Bits64, Bits32 };

// How an instruction's opcode was reached.
enum class OpcodeEncoding : std::uint8_t { Legacy, Vex, Evex, Xop };

// The opcode maps: the one-byte map, the maps behind 0F, 0F 38 and 0F 3A, the 3DNow! map behind
// 0F 0F (its opcode is the trailing byte) and the extra maps that only VEX, EVEX and XOP reach.
enum OpcodeMap : std::uint8_t {
    kMapOneByte = 0,
    kMap0F = 1,
    kMap0F38 = 2,
    kMap0F3A = 3,
    kMap3DNow = 4,
    kMapEvex5 = 5,
    kMapEvex6 = 6,
    kMapXop8 = 8,
    kMapXop9 = 9,
    kMapXopA = 10,
};

// What a relative branch does with its displacement.
enum class RelativeBranch : std::uint8_t { None, Jump, ConditionalJump, Call };

// Where each part of one instruction lies, as offsets from its first byte. Filled by
// MeasureInstruction; parts that the instruction does not have keep a size of 0.
struct InstructionShape {
    std::uint8_t length = 0;  // bytes of the instruction, 1 to 15
    bool valid = false;       // false: undefined opcode, too long, or cut off by the end of input

    // Prefixes.
    bool operandSizePrefix = false;  // 66
    bool addressSizePrefix = false;  // 67
    bool lockPrefix = false;         // F0
    bool repPrefix = false;          // F3
    bool repnePrefix = false;        // F2
    std::uint8_t lastRepPrefix = 0;  // F2 or F3, whichever came last (it picks SSE forms)
    std::uint8_t segmentPrefix = 0;  // 26, 2E, 36, 3E, 64 or 65; 0 when none
    std::uint8_t rex = 0;            // the REX byte in effect (64-bit mode), 0 when none

    OpcodeEncoding encoding = OpcodeEncoding::Legacy;
    // VEX, EVEX and XOP fields, decoded: the register extension bits in the REX layout
    // (W R X B as 8 4 2 1), the extra register operand, the vector length (0: 128, 1: 256,
    // 2: 512 bits) and the implied prefix (0 none, 1 66, 2 F3, 3 F2).
    std::uint8_t vexRex = 0;
    std::uint8_t vexRegister = 0;
    std::uint8_t vexLength = 0;
    std::uint8_t vexImpliedPrefix = 0;
    std::uint8_t evexMask = 0;  // opmask register k0..k7
    bool evexZeroing = false;
    bool evexBroadcast = false;     // the b bit: broadcast, or rounding control on registers
    bool evexHighRegister = false;  // R': the ModR/M reg operand is one of registers 16 to 31

    std::uint8_t map = kMapOneByte;
    std::uint8_t opcode = 0;
    std::uint8_t opcodeOffset = 0;

    bool hasModrm = false;
    std::uint8_t modrm = 0;
    std::uint8_t modrmOffset = 0;
    bool hasSib = false;
    std::uint8_t sib = 0;

    std::uint8_t displacementOffset = 0;
    std::uint8_t displacementSize = 0;  // 0, 1, 2 or 4
    bool ripRelative = false;           // memory operand relative to the next instruction

    std::uint8_t immediateOffset = 0;
    std::uint8_t immediateSize = 0;        // the first immediate, or a branch displacement
    std::uint8_t secondImmediateSize = 0;  // enter, extrq and insertq carry two

    RelativeBranch branch = RelativeBranch::None;  // displacement at immediateOffset

    std::uint8_t operandSize = 4;  // 2, 4 or 8 bytes, from the prefixes and REX.W
    std::uint8_t addressSize = 8;  // 2, 4 or 8 bytes
};

// The longest instruction the processor accepts.
constexpr std::size_t kMaxInstructionLength = 15;

// Measures the instruction at `code`, reading at most `available` bytes (and never more than
// 15). Always gives a length of at least 1 when `available` is not 0: an undefined opcode spans
// its prefixes and opcode bytes, an instruction cut off by the end of input spans the bytes that
// are there, and a run of prefixes longer than 15 bytes spans 15; `valid` is false for all of
// them. Never allocates; safe to call from a signal handler.
InstructionShape MeasureInstruction(const std::uint8_t* code, std::size_t available, CodeMode mode);

}  // namespace rudevudid::capture
