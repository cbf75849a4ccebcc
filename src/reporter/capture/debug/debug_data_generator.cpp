/*
 * Turns an ELF file into its binary debug data. DwarfModule supplies the line ranges and inlined
 * calls, and the symbol table adds the functions that no line range covers. EncodeDebugData then
 * packs the result, passing each name part with the password to ProtectDebugName when a password
 * is given. The readability check comes first, so an unreadable path throws instead of yielding
 * empty tables.
 */
#include "reporter/capture/debug/debug_data_generator.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "reporter/capture/debug/covering_range.h"
#include "reporter/capture/debug/debug_data_writer.h"
#include "reporter/capture/debug/debug_names.h"
#include "reporter/capture/debug/dwarf_module.h"
#include "reporter/capture/debug/elf_symbols.h"
#include "reporter/capture/debug/function_names.h"

namespace rudevudid::capture {
namespace {

// The functions of the file's symbol table whose start no range of `lines` covers, sorted and
// without overlaps (of aliases, the first name is kept).
std::vector<SymbolRange> FunctionsWithoutLines(const std::string& path,
                                               const std::vector<SourceRange>& lines) {
    // The full symbol table is preferred; the exported symbols are used only when it cannot be
    // read, and with neither the result is empty.
    std::optional<TRurudoFunctionsList> symbols = ReadFunctionSymbols(path, SymbolTable::Full, 0);
    if (!symbols) {
        symbols = ReadFunctionSymbols(path, SymbolTable::Exports, 0);
    }
    std::vector<SymbolRange> functions;
    if (!symbols) {
        return functions;
    }
    for (const TRurudoFunctionInfo& symbol : symbols->functions()) {
        const std::uint64_t start = symbol.address;
        // A symbol of size 0 still gets one byte, so every kept range ends above its start.
        const std::uint64_t end = start + static_cast<std::uint64_t>(std::max(symbol.size, 1));
        // The reporter's own functions are left to the symbol table, which tells them apart.
        if ((!functions.empty() && start < functions.back().end) ||
            CoveringRange(lines, start) != nullptr || IsReporterSymbol(symbol.name)) {
            // A symbol starting inside the last kept function is dropped, so of aliases at one
            // address the first name stays; only the symbol's start is tested against the line
            // ranges.
            continue;
        }
        FunctionName name = SplitSymbolName(symbol.name.c_str());
        functions.push_back({start, end, std::move(name.className), std::move(name.procedure)});
    }
    return functions;
}

}  // namespace

GeneratedDebugData GenerateModuleDebugData(const std::string& path, const std::string& password) {
    if (access(path.c_str(), R_OK) != 0) {
        throw std::runtime_error(path + ": cannot be read");
    }
    DwarfModule module(path);
    GeneratedDebugData generated;
    generated.fromDwarf = module.valid();
    DebugTables tables = module.AllTables();
    tables.symbols = FunctionsWithoutLines(path, tables.ranges);
    NameProtection protect;
    if (!password.empty()) {
        protect = [&password](std::string_view part) { return ProtectDebugName(part, password); };
    }
    generated.bytes = EncodeDebugData(tables, protect);
    return generated;
}

std::vector<std::uint8_t> GenerateDebugData(const std::string& path, const std::string& password) {
    return GenerateModuleDebugData(path, password).bytes;
}

}  // namespace rudevudid::capture
