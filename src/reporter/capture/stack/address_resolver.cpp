#include "reporter/capture/stack/address_resolver.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace rudevudid::capture {
namespace {

// The reporter's source files that can show up on a stack it traces, sorted.
constexpr std::array<std::string_view, 16> kReporterUnits = {
    "address_resolver.cpp",      "call_instruction.cpp",      "debug_data.cpp",
    "debug_data_generator.cpp",  "debug_data_writer.cpp",     "debug_names.cpp",
    "dwarf_module.cpp",          "dwarf_source_ranges.cpp",   "elf_image.cpp",
    "elf_symbols.cpp",           "function_names.cpp",        "module_debug_info.cpp",
    "module_registry_linux.cpp", "readable_memory_linux.cpp", "stack_entry.h",
    "stack_tracer.cpp",
};

std::string Cut(std::string text) {
    if (text.size() > kEntryTextLength) {
        text.resize(kEntryTextLength);
    }
    return text;
}

void Start(StackEntry& entry, std::uintptr_t address, std::uint32_t threadId, bool first,
           bool running) {
    entry = StackEntry{};
    entry.address = address;
    entry.threadId = threadId;
    entry.first = first;
    entry.running = running;
}

}  // namespace

bool IsReporterUnit(std::string_view unit) {
    static_assert(std::is_sorted(kReporterUnits.begin(), kReporterUnits.end()));
    return std::binary_search(kReporterUnits.begin(), kReporterUnits.end(), unit);
}

void ProcessAddressResolver::DescribeModule(std::uintptr_t address, std::uint32_t threadId,
                                            StackEntry& entry, bool first, bool running) {
    Start(entry, address, threadId, first, running);
    entry.module = modules_.ModuleOf(address);
    entry.kind = entry.module != nullptr ? kKindModule : kKindNothing;
}

void ProcessAddressResolver::Resolve(std::uintptr_t address, std::uint32_t threadId,
                                     StackEntry& entry, bool first, bool running) {
    DescribeModule(address, threadId, entry, first, running);
    if (entry.module == nullptr) {
        return;
    }
    TRurudoModuleInfo& module = *modules_.ModuleOf(address);
    const DebugAnswer answer = modules_.DebugInfo(module).Resolve(address - module.handle);
    if (answer.source == DebugSource::None) {
        return;
    }
    // The reporter's own frames would only hide the program's.
    if (!showReporterUnits_ && IsReporterUnit(answer.unit)) {
        return;
    }
    entry.kind = answer.kind;
    entry.unit = Cut(answer.unit);
    entry.className = Cut(answer.className);
    entry.procedure = Cut(answer.procedure);
    entry.line = answer.line;
    entry.lineOffset = answer.lineOffset;
}

}  // namespace rudevudid::capture
