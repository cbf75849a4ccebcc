/*
 * Turns a code address of the own process into a stack entry: the module registry finds the module
 * that maps the address, that module's debug information resolves the offset from its load base,
 * and the texts of the answer are cut to the entry length. DescribeModule stops once the module is
 * known, while Resolve goes on to the debug answer. Resolve drops that answer again for the
 * reporter's own units until InternalErrorOccurred has switched them on. IsReporterUnit searches a
 * sorted list of file names fixed at compile time.
 */
#include "reporter/capture/stack/address_resolver.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace rudevudid::capture {
namespace {

// The reporter's source files (the capture library's units), sorted. A program unit of the same
// name is hidden as well: the list is by file name only, as the stored debug data names units.
constexpr std::array<std::string_view, 47> kReporterUnits = {
    "address_resolver.cpp",
    "base64.cpp",
    "block_cipher.cpp",
    "byte_source.cpp",
    "call_instruction.cpp",
    "code_memory_linux.cpp",
    "crc16.cpp",
    "debug_data.cpp",
    "debug_data_generator.cpp",
    "debug_data_writer.cpp",
    "debug_names.cpp",
    "default_texts.cpp",
    "dwarf_module.cpp",
    "dwarf_source_ranges.cpp",
    "elf_image.cpp",
    "elf_section.cpp",
    "elf_symbols.cpp",
    "exception_class_names.cpp",
    "exception_filters.cpp",
    "file_byte_source_posix.cpp",
    "file_places_posix.cpp",
    "function_names.cpp",
    "hook_errors.cpp",
    "hooks.cpp",
    "import_redirect.cpp",
    "import_thunk.cpp",
    "instruction_length.cpp",
    "md5.cpp",
    "module_debug_info.cpp",
    "module_options.cpp",
    "module_registry_linux.cpp",
    "option_lines.cpp",
    "options_stream.cpp",
    "png_crc.cpp",
    "protected_memory.cpp",
    "readable_memory_linux.cpp",
    "routine_hook.cpp",
    "running_module_dl.cpp",
    "shared_options_block.cpp",
    "shared_options_block_shm.cpp",
    "stack_tracer.cpp",
    "stored_block.cpp",
    "stored_debug_data.cpp",
    "trampoline_builder.cpp",
    "virtual_method_hook.cpp",
    "xml_item.cpp",
    "zlib_data.cpp",
};

// Keeps at most kEntryTextLength characters: a 70-character procedure name keeps its first 64, and
// shorter texts come back unchanged.
std::string Cut(std::string text) {
    if (text.size() > kEntryTextLength) {
        text.resize(kEntryTextLength);
    }
    return text;
}

// Resets every field before setting the given ones, so a reused entry keeps no unit, line or
// inlined calls from before; the kind starts as kKindNothing.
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
    // The static_assert keeps the list sorted at compile time, which binary_search needs; a name
    // added out of order stops the build instead of being missed.
    static_assert(std::is_sorted(kReporterUnits.begin(), kReporterUnits.end()));
    return std::binary_search(kReporterUnits.begin(), kReporterUnits.end(), unit);
}

void ProcessAddressResolver::DescribeModule(std::uintptr_t address, std::uint32_t threadId,
                                            StackEntry& entry, bool first, bool running) {
    Start(entry, address, threadId, first, running);
    entry.module = modules_.ModuleOf(address);
    // The kind becomes kKindModule only when some module maps the address.
    entry.kind = entry.module != nullptr ? kKindModule : kKindNothing;
}

void ProcessAddressResolver::Resolve(std::uintptr_t address, std::uint32_t threadId,
                                     StackEntry& entry, bool first, bool running) {
    Start(entry, address, threadId, first, running);
    TRurudoModuleInfo* module = modules_.ModuleOf(address);
    // Outside every module the entry stays kind 0 with no module.
    if (module == nullptr) {
        return;
    }
    entry.module = module;
    entry.kind = kKindModule;
    // The debug lookup works in offsets from the load base: address 0x7f0000401234 in a module
    // with handle 0x7f0000400000 is looked up as 0x1234.
    const DebugAnswer answer = modules_.DebugInfo(*module).Resolve(address - module->handle);
    // Without any debug answer the entry keeps kKindModule and only the module.
    if (answer.source == DebugSource::None) {
        return;
    }
    // The reporter's own frames would only hide the program's.
    if (!showReporterUnits_ && IsReporterUnit(answer.unit)) {
        return;
    }
    // The answer's own kind says how much of the following texts holds; the numbers are copied as
    // they are, and only the strings are cut.
    entry.kind = answer.kind;
    entry.unit = Cut(answer.unit);
    entry.className = Cut(answer.className);
    entry.procedure = Cut(answer.procedure);
    entry.line = answer.line;
    entry.lineOffset = answer.lineOffset;
}

}  // namespace rudevudid::capture
