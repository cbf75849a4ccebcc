#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// Where an instruction lies in the program's source, as the debug information resolves it.
struct CodeLocation {
    std::string unit;  // source file name
    std::string className;
    std::string procedure;
    int line = 0;
    int lineOffset = 0;
};

// What the assembler listing needs of the machine-code tools and the debug information; the
// reporter plugs in the instruction-length decoder, the disassembler and the resolver.
class CodeInspector {
  public:
    virtual ~CodeInspector() = default;
    // Whether `size` bytes at `address` can be read.
    virtual bool Readable(std::uint64_t address, std::size_t size) const = 0;
    // The first byte of the instruction at `address` (readable).
    virtual std::uint8_t FirstByte(std::uint64_t address) const = 0;
    // The length of the instruction at `address`; 0 when it cannot be decoded.
    virtual std::size_t InstructionLength(std::uint64_t address) const = 0;
    // The instruction at `address` as the disassembler writes it.
    virtual std::string InstructionText(std::uint64_t address) const = 0;
    // The source place of `address`, or nothing when it has none.
    virtual std::optional<CodeLocation> Resolve(std::uint64_t address) const = 0;
};

// The assembler section's two parts: the caption with its dash line, and the listing.
struct AssemblerSection {
    std::string caption;  // caption, ":", CR LF and the dash line (no line end)
    std::string text;     // the listing lines, each followed by CR LF
};

// The instructions around `exceptionAddress`: at most 10 before it (found by decoding from up to
// 70 bytes back), the one that failed marked "<-- EXCEPTION", and at most 10 after it, ending
// early after a return; each procedure and source line announced by a "; " heading and the
// comments aligned. Both parts are empty when the 4 bytes at the address cannot be read.
AssemblerSection AssemblerSectionText(std::uint64_t exceptionAddress, const CodeInspector& code,
                                      const ReportTexts& texts);

}  // namespace rudevudid::capture
