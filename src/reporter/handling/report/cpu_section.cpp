/*
 * Formats the CPU section: a register table with two cells a line, then a stack and memory dump
 * read through the given MemoryReader. Register names and column widths come from fixed constants,
 * so the dash lines under each caption match the rows exactly. Without register values the table
 * shows placeholders and the dump is left out.
 */
#include "reporter/handling/report/cpu_section.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "reporter/config/options/text_names.h"
#include "reporter/handling/log/item_value.h"
#include "reporter/handling/report/hex_address.h"
#include "reporter/handling/report/report_table.h"

namespace rudevudid::capture {
namespace {

constexpr std::size_t kValueWidth = 16;
constexpr std::size_t kDumpLines = 16;
constexpr std::size_t kBytesPerLine = 16;

struct RegisterCell {
    const char* name;
    CpuRegister index;
};

// Two registers a line; the first four lines keep the pairs of the 32-bit layout.
constexpr std::pair<RegisterCell, std::optional<RegisterCell>> kRegisterLines[] = {
    {{"RAX", kRax}, RegisterCell{"RDI", kRdi}},
    {{"RBX", kRbx}, RegisterCell{"RSI", kRsi}},
    {{"RCX", kRcx}, RegisterCell{"RSP", kRsp}},
    {{"RDX", kRdx}, RegisterCell{"RIP", kRip}},
    {{"RBP", kRbp}, RegisterCell{"R8", kR8}},
    {{"R9", kR9}, RegisterCell{"R10", kR10}},
    {{"R11", kR11}, RegisterCell{"R12", kR12}},
    {{"R13", kR13}, RegisterCell{"R14", kR14}},
    {{"R15", kR15}, std::nullopt},
};

std::string Cell(const RegisterCell& cell, const std::optional<CpuRegisters>& registers) {
    std::string name = std::string(cell.name) + ":";
    name.resize(5, ' ');
    if (!registers) {
        return name + "????" + std::string(kValueWidth - 4, ' ');
    }
    return name + HexAddress((*registers)[cell.index], HexLetters::kLower);
}

std::string Dump(const CpuRegisters& registers, std::uint64_t address,
                 const MemoryReader& readMemory) {
    std::uint64_t stack[kDumpLines];
    unsigned char code[kDumpLines * kBytesPerLine];
    // Both reads must succeed; if either fails, the whole dump is left out rather than shown in
    // part.
    if (!readMemory(registers[kRsp], stack, sizeof stack) ||
        !readMemory(address, code, sizeof code)) {
        return {};
    }
    std::string dump;
    for (std::size_t line = 0; line < kDumpLines; ++line) {
        dump.append(HexAddress(registers[kRsp] + line * sizeof(std::uint64_t), HexLetters::kLower))
            .append(": ")
            .append(HexAddress(stack[line], HexLetters::kLower))
            .append("   ")
            .append(HexAddress(address + line * kBytesPerLine, HexLetters::kLower))
            .append(": ");
        std::string characters;
        for (std::size_t i = 0; i < kBytesPerLine; ++i) {
            const unsigned char byte = code[line * kBytesPerLine + i];
            char hex[4];
            // "%02X " needs 3 characters plus the NUL, exactly the 4 of `hex`.
            std::snprintf(hex, sizeof hex, "%02X ", byte);
            dump.append(hex);
            // Only printable ASCII from 32 to 126 is shown as itself; every other byte shows as
            // ".".
            characters.push_back(byte < 32 || byte > 126 ? '.' : static_cast<char>(byte));
        }
        dump.append(" ").append(characters).append(kCrLf);
    }
    return dump;
}

}  // namespace

std::string CpuSectionText(const std::optional<CpuRegisters>& registers,
                           std::uint64_t exceptionAddress, const MemoryReader& readMemory,
                           const ReportTexts& texts, bool detailed) {
    if (!detailed) {
        return CaptionOnlyText(texts(kTextRegisters));
    }
    std::string lines;
    for (const auto& [first, second] : kRegisterLines) {
        lines.append(Cell(first, registers));
        if (second) {
            lines.append("   ").append(Cell(*second, registers));
        }
        lines.append(kCrLf);
    }
    // Two cells of 5 + 16 characters and the 3 blanks between them give 45 dashes under the
    // register caption.
    const std::size_t lineWidth = 2 * (5 + kValueWidth) + 3;
    std::string stackCaption = texts(kTextStack) + ":";
    // The stack column is 16 digits, ": ", 16 digits and 3 blanks, 37 characters in all. A shorter
    // stack caption is padded to it, so the memory-dump caption starts over the code column.
    const std::size_t stackColumn = 2 * kValueWidth + 5;  // "address: value   "
    if (stackCaption.size() < stackColumn) {
        stackCaption.resize(stackColumn, ' ');
    }
    // Under the stack column go 34 dashes and 3 blanks. Under the code column go 83 dashes: 16
    // digits, ": ", 16 bytes of "XX ", a blank and 16 characters.
    return texts(kTextRegisters) + ":" + std::string(kCrLf) + std::string(lineWidth, '-') +
           std::string(kCrLf) + lines + std::string(kCrLf) + stackCaption + texts(kTextMemoryDump) +
           ":" + std::string(kCrLf) + std::string(stackColumn - 3, '-') + "   " +
           std::string(kValueWidth + 2 + 3 * kBytesPerLine + 1 + kBytesPerLine, '-') +
           std::string(kCrLf) +
           (registers ? Dump(*registers, exceptionAddress, readMemory) : std::string());
}

}  // namespace rudevudid::capture
