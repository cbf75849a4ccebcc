#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "reporter/x86/instruction_length.h"

namespace rudevudid::delivery {

using capture::CodeMode;

// One memory operand as the memory-operand notification sees it.
struct MemoryOperand {
    const char* segment = nullptr;  // override register name, or null
    const char* base = nullptr;     // base register name ("rip" for RIP-relative), or null
    const char* index = nullptr;    // index register name, or null
    int scale = 1;
    std::int64_t displacement = 0;
    std::uint64_t ripTarget = 0;  // for RIP-relative operands: the address they reach
};

// Turns one machine instruction into a line of Intel-syntax text: the mnemonic left-justified
// in 8 characters, then the operands separated by ", ". Immediates are "$" and hexadecimal
// digits, displacements and relative targets "+$" or "-$" and their magnitude, memory operands
// carry "byte ptr " and its kin unless another operand tells their size, and an undefined or
// cut-off instruction is written as data ("DB      $0F, $0B  //"). Reads 64-bit code, or 32-bit
// code when made so. The callbacks may append text (a symbol name, a comment) to the operand
// they are handed; each is given `userValue` back. Decoding never reads beyond the bytes given
// and keeps no state between calls, so one decoder may serve several threads.
class TDisAsm {
  public:
    // For relative jump and call targets: the operand's address, the target's address.
    using SymbolCallback = void (*)(std::uintptr_t userValue, std::uint64_t operandAddress,
                                    std::uint64_t target, std::string& operandText);
    // For 32-bit displacements and direct offsets (and RIP-relative targets): the value's
    // address in the code, the value (the absolute address for RIP-relative operands).
    using ValueCallback = void (*)(std::uintptr_t userValue, std::uint64_t valueAddress,
                                   std::uint64_t value, std::string& operandText);
    using MemoryCallback = void (*)(std::uintptr_t userValue, const MemoryOperand& operand,
                                    int size, std::string& operandText);
    // For immediates: `isSigned` is set for the signed ("+$"/"-$") form.
    using CommentCallback = void (*)(std::uintptr_t userValue, std::uint64_t operandAddress,
                                     int size, std::string& operandText, bool isSigned);

    explicit TDisAsm(CodeMode mode = CodeMode::Bits64) : mode_(mode) {}

    SymbolCallback jumpTargetSymbol = nullptr;
    SymbolCallback callTargetSymbol = nullptr;
    ValueCallback valueSymbol = nullptr;
    MemoryCallback memoryOperand = nullptr;
    CommentCallback operandComment = nullptr;
    std::uintptr_t userValue = 0;

    struct Instruction {
        std::size_t length = 0;  // 1 to 15; 0 only when no byte was given
        std::string text;
    };

    // Decodes the instruction in `code` (at most `available` bytes are read), which lies at
    // `address` in the program it comes from; the address only serves relative targets.
    Instruction Decode(const std::uint8_t* code, std::size_t available,
                       std::uint64_t address) const;

    // The same, writing the text into `text` (its old content is replaced, its capacity kept,
    // so that a listing needs no allocation per line); gives the length.
    std::size_t Decode(const std::uint8_t* code, std::size_t available, std::uint64_t address,
                       std::string& text) const;

    CodeMode Mode() const { return mode_; }

  private:
    CodeMode mode_;
};

}  // namespace rudevudid::delivery
