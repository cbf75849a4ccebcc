#pragma once

#include <cstdint>

#include "reporter/x86/instruction_template.h"

namespace rudevudid::delivery {

// Instruction templates: the mnemonic, a blank and the operands separated by commas, or "" for
// an undefined opcode; the tables hold them taken apart (InstructionTemplate). Markers in the
// mnemonic:
//   {a|b|c}   chosen by operand size 16, 32 or 64 bits
//   @o        the suffix b, w, d or q of the operand size     @y  d, or q under REX.W/VEX.W
//   @w        s, or d under VEX.W (single or double precision)
//   @b        b, or w under VEX.W        @e  32, or 64 under VEX.W      @f  8, or 16 under VEX.W
//   @k        the mask width by prefix and VEX.W: w, q (none), b, d (66)
//   @K        the mask width of moves from and to general registers: w, b (66), d or q (F2)
//   @u        the unpack widths: wd, dq (none) or bw (66)
//   @gN       the mnemonic of group N chosen by the ModR/M reg field (the group entry may bring
//             its own operands; otherwise the opcode's are used)
// A leading "!" makes the operand size 64 bits in 64-bit mode (stack and branch operations),
// a leading "*" asks for the memory size prefix whatever the other operands say.
// Operands are an addressing letter and a size letter, and for relative targets "j" (jump) or
// "c" (call):
//   E reg/mem by ModR/M   G reg by ModR/M.reg     M memory only         R register by ModR/M.rm
//   I immediate           H signed immediate      J relative target     O direct memory offset
//   A far pointer         S segment register      C control register    D debug register
//   T test register       P MMX by reg            Q MMX or memory       N MMX by rm
//   V SSE/AVX by reg      W SSE/AVX or memory     U SSE/AVX by rm       B SSE/AVX by VEX.vvvv
//   L general register by VEX.vvvv                Z general register in the opcode's low bits
//   F x87 st(i) by rm     Y SSE/AVX register in the high four bits of the imm8
//   K mask register by reg                        X mask register by rm, or memory
//   (with size letter k, B is the mask register named by VEX.vvvv)
// Sizes: b 1, w 2, d 4, q 8, v 2/4/8 by operand size, z 2/4, y 4/8 by REX.W, k 4/8 by mode,
//   p far pointer, t 10, o 16, x 16/32/64 by vector length, h half of x, blank: no size.
// Any other operand text is written as it stands ("al", "dx", "1", "st(0)"); "@e" followed by a
// register letter gives the register of the operand size ("@eax": ax, eax or rax), and "=" in
// front of a fixed register says it does not tell the memory operand's size ("=cl" of shifts).
struct SseTemplates {
    InstructionTemplate none;
    InstructionTemplate operandSize;  // 66
    InstructionTemplate repeat;       // F3
    InstructionTemplate repeatNot;    // F2
};

// What an entry of the one-byte and 0F maps says beyond its letter.
enum OpcodeFlags : std::uint8_t {
    k32BitOnly = 1,     // 64-bit mode took the opcode away: there it is undefined
    kVexImmediate = 2,  // in the 0F map of VEX and EVEX too, an imm8 follows the ModR/M byte
};

// One opcode of the one-byte or the 0F map, for both readers of machine code: the length
// decoder reads the letter and the flags (it runs in signal handlers, so the maps are constant
// data, ready before the program starts), the formatter reads the template. Entries without a
// template are undefined, or have their forms in the SSE or x87 tables or in the formatter's
// choices by ModR/M and prefix. The letter says what follows the opcode byte:
//   .  nothing            m  ModR/M                 b  imm8        w  imm16
//   z  imm16/32 by size   v  imm16/32/64 by size    B  ModR/M + imm8
//   Z  ModR/M + imm16/32  o  memory offset by address size
//   p  far pointer        e  imm16 + imm8 (enter)   j  rel8        J  rel16/32
//   G  ModR/M, then imm8/imm16/32 when the reg field is 0 or 1 (test in group 3)
//   R  ModR/M always read as a register (moves to and from control and debug registers)
//   T  as R in 32-bit mode (moves to and from the 486's test registers), undefined in 64-bit
//   Q  ModR/M, then two imm8 with a 66 or F2 prefix (extrq and insertq)
//   3  ModR/M, then the 3DNow! opcode byte          E  escape to a longer opcode
//   P  prefix (taken before the map is read)        x  undefined
struct OpcodeEntry {
    // Written letter, template, flags; kept with the letter beside the flags, so that the length
    // decoder finds both in one cache line.
    consteval OpcodeEntry(char letter, InstructionTemplate text = nullptr,
                          std::uint8_t flagBits = 0)
        : follows(letter), flags(flagBits), form(text) {}

    char follows;
    std::uint8_t flags;  // OpcodeFlags
    InstructionTemplate form;
};

extern const OpcodeEntry kOneByteMap[256];
extern const OpcodeEntry k0FMap[256];

// The forms of an opcode of the 0F, 0F 38 or 0F 3A map chosen by the mandatory prefix; null
// when the opcode has none there (then k0FMap holds the 0F map's form).
const SseTemplates* FindSseTemplates(std::uint8_t map, std::uint8_t opcode);

// Table numbers for FindSseTemplates beyond the maps: forms that only VEX encodes in the 0F map
// (the mask-register instructions, where the legacy map has cmovcc and others), and forms that
// EVEX encodes differently from VEX, for the 0F, 0F 38 and 0F 3A maps.
constexpr std::uint8_t kVexOnly0F = 4;
constexpr std::uint8_t kEvex0F = 5;
constexpr std::uint8_t kEvex0F38 = 6;
constexpr std::uint8_t kEvex0F3A = 7;

// Groups selected by the ModR/M reg field: eight entries for group `group`, or null.
const InstructionTemplate* GroupTemplates(int group);

// x87 escapes D8 to DF (escape 0 to 7): the memory form by reg field, and the register form by
// the whole ModR/M byte.
const InstructionTemplate& FpuMemoryTemplate(int escape, int reg);
const InstructionTemplate& FpuRegisterTemplate(int escape, std::uint8_t modrm);

}  // namespace rudevudid::delivery
