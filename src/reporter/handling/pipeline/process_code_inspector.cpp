/*
 * Reads the running process's own code for the assembler listing. Every read of several bytes is
 * preceded by a readable-memory test. Lengths come from the x86 decoder in 64-bit mode, text from
 * the injected writer, and source places from the stack resolver.
 */
#include "reporter/handling/pipeline/process_code_inspector.h"

#include "reporter/base/code_memory.h"
#include "reporter/capture/stack/stack_entry.h"
#include "reporter/x86/instruction_length.h"

namespace rudevudid::capture {
namespace {

const std::uint8_t* Code(std::uint64_t address) {
    return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

}  // namespace

bool ProcessCodeInspector::Readable(std::uint64_t address, std::size_t size) const {
    return IsReadableMemory(Code(address), size);
}

std::uint8_t ProcessCodeInspector::FirstByte(std::uint64_t address) const {
    return *Code(address);
}

std::size_t ProcessCodeInspector::ReadableCode(std::uint64_t address) const {
    std::size_t size = kMaxInstructionLength;
    // Shrinks the window from the longest possible instruction until the whole window is readable.
    // With only three readable bytes before an unreadable page, the result is 3.
    while (size > 0 && !Readable(address, size)) {
        --size;
    }
    return size;
}

std::size_t ProcessCodeInspector::InstructionLength(std::uint64_t address) const {
    const std::size_t size = ReadableCode(address);
    if (size == 0) {
        return 0;
    }
    const InstructionShape shape = MeasureInstruction(Code(address), size, CodeMode::Bits64);
    // An unreadable address or an invalid encoding both give length 0.
    return shape.valid ? shape.length : 0;
}

std::string ProcessCodeInspector::InstructionText(std::uint64_t address) const {
    const std::size_t size = ReadableCode(address);
    // With no readable byte, the writer is not called and the text is empty.
    return size == 0 ? std::string() : writer_(Code(address), size, address);
}

std::optional<CodeLocation> ProcessCodeInspector::Resolve(std::uint64_t address) const {
    StackEntry entry;
    resolver_.Resolve(static_cast<std::uintptr_t>(address), 0, entry, true, false);
    // With neither a procedure nor a unit, there is nothing to show as a place, so no location is
    // returned.
    if (entry.procedure.empty() && entry.unit.empty()) {
        return std::nullopt;
    }
    return CodeLocation{entry.unit, entry.className, entry.procedure, entry.line, entry.lineOffset};
}

}  // namespace rudevudid::capture
