#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "reporter/capture/stack/cpu_registers.h"
#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// Copies `size` bytes at `address` of this process into `buffer`; false when any of them is
// not readable.
using MemoryReader = std::function<bool(std::uint64_t address, void* buffer, std::size_t size)>;

// Reads this process's memory without ever faulting (process_vm_readv).
bool ReadOwnMemory(std::uint64_t address, void* buffer, std::size_t size);

// The CPU section (layout in docs/report-format.md). With `detailed` (`ReportFlags` 0x20): the
// registers ("????" when there is no context), then the stack and memory dump: 16 lines of a
// stack slot from RSP on with its value, and 16 bytes from the exception address, when 128
// bytes of stack and 256 bytes of code are readable. Without it: the caption alone.
std::string CpuSectionText(const std::optional<CpuRegisters>& registers,
                           std::uint64_t exceptionAddress, const MemoryReader& readMemory,
                           const ReportTexts& texts, bool detailed);

}  // namespace rudevudid::capture
