#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "reporter/capture/stack/stack_tracer.h"
#include "reporter/handling/report/assembler_section.h"

namespace rudevudid::capture {

// Writes the instruction whose `size` bytes are at `code` and which lies at `address`, as the
// report's assembler listing shows it. The disassembler is not part of the handling: the
// reporter's services carry it.
using InstructionWriter =
    std::function<std::string(const std::uint8_t* code, std::size_t size, std::uint64_t address)>;

// The own process's code as the assembler listing reads it: every byte is read only after the
// readable-memory test, lengths come from the instruction-length decoder, places from the
// resolver of the call stacks.
class ProcessCodeInspector final : public CodeInspector {
  public:
    ProcessCodeInspector(AddressResolver& resolver, InstructionWriter writer)
        : resolver_(resolver), writer_(std::move(writer)) {}

    bool Readable(std::uint64_t address, std::size_t size) const override;
    std::uint8_t FirstByte(std::uint64_t address) const override;
    std::size_t InstructionLength(std::uint64_t address) const override;
    std::string InstructionText(std::uint64_t address) const override;
    std::optional<CodeLocation> Resolve(std::uint64_t address) const override;

  private:
    // The readable bytes of the longest instruction that can start at `address`.
    std::size_t ReadableCode(std::uint64_t address) const;

    AddressResolver& resolver_;
    InstructionWriter writer_;
};

}  // namespace rudevudid::capture
