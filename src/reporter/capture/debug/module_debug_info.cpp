/*
 * Answers what a module's debug information knows of an address by asking its sources in turn and
 * shaping the result as a DebugAnswer. Resolve fixes the order and catches every exception. Each
 * From method opens its source on first use and keeps it: the own data's parser, the DWARF module,
 * and each symbol table, even when reading that table fails. Kind rises with detail: 2 for a
 * symbol, 3 for unit and procedure, 4 with a line.
 */
#include "reporter/capture/debug/module_debug_info.h"

#include "reporter/capture/debug/dwarf_module.h"
#include "reporter/capture/debug/function_names.h"

namespace rudevudid::capture {
namespace {

DebugAnswer Answer(std::uint8_t kind, std::string unit, std::string className,
                   std::string procedure, std::int32_t line = 0, std::int32_t lineOffset = 0) {
    DebugAnswer answer;
    answer.kind = kind;
    answer.unit = std::move(unit);
    answer.className = std::move(className);
    answer.procedure = std::move(procedure);
    answer.line = line;
    answer.lineOffset = lineOffset;
    return answer;
}

}  // namespace

// None and any value outside the enum both fall through to "none".
const char* DebugSourceName(DebugSource source) {
    switch (source) {
        case DebugSource::Own:
            return "own";
        case DebugSource::Dwarf:
            return "dwarf";
        case DebugSource::Symtab:
            return "symtab";
        case DebugSource::Exports:
            return "exports";
        case DebugSource::None:
            break;
    }
    return "none";
}

ModuleDebugInfo::ModuleDebugInfo(std::string path, std::optional<OwnDebugData> own,
                                 ModuleCodeReader code, bool exports, std::string debugFolders)
    : path_(std::move(path)),
      own_(std::move(own)),
      code_(std::move(code)),
      exports_(exports),
      debugFolders_(std::move(debugFolders)) {}

ModuleDebugInfo::~ModuleDebugInfo() = default;

DebugAnswer ModuleDebugInfo::Resolve(std::uint64_t offset, std::optional<DebugSource> only) {
    auto wanted = [&](DebugSource source) { return !only || *only == source; };
    std::optional<DebugAnswer> answer;
    try {
        if (wanted(DebugSource::Own)) {
            answer = FromOwn(offset);
        }
        // DWARF stands in only for modules that carry no debug data of their own.
        if (!answer && (!own_ || only) && wanted(DebugSource::Dwarf)) {
            answer = FromDwarf(offset);
        }
        if (!answer && wanted(DebugSource::Own)) {
            answer = FromOwnSymbols(offset);
        }
        // Own data written before it named functions without lines leaves them to the file.
        if (!answer && wanted(DebugSource::Symtab)) {
            answer = FromSymbols(offset, DebugSource::Symtab);
        }
        // The export list is asked for modules that allow it, or when it is requested by name.
        if (!answer && (exports_ || only) && wanted(DebugSource::Exports)) {
            answer = FromSymbols(offset, DebugSource::Exports);
        }
    } catch (...) {
        // Any failure discards a partial answer, and the caller gets the default kind-1 answer
        // naming only the module.
        answer.reset();
    }
    return answer ? *answer : DebugAnswer{};
}

// Null without stored data or without a decoder for its names. Otherwise the parser is built once
// over own_'s bytes and reused.
const TRDDebugData* ModuleDebugInfo::OwnData() {
    if (!own_ || !own_->names) {
        return nullptr;
    }
    if (!ownData_) {
        ownData_ = std::make_unique<TRDDebugData>(own_->bytes, own_->version, *own_->names);
    }
    return ownData_.get();
}

std::optional<DebugAnswer> ModuleDebugInfo::FromOwn(std::uint64_t offset) {
    const TRDDebugData* data = OwnData();
    if (data == nullptr) {
        return std::nullopt;
    }
    std::optional<TRDDebugLocation> location = data->Lookup(offset, code_);
    if (!location) {
        return std::nullopt;
    }
    DebugAnswer answer =
        Answer(4, std::move(location->unit), std::move(location->className),
               std::move(location->procedure), location->line, location->lineOffset);
    answer.source = DebugSource::Own;
    answer.inlined = data->InlinedAt(offset);
    return answer;
}

std::optional<DebugAnswer> ModuleDebugInfo::FromOwnSymbols(std::uint64_t offset) {
    const TRDDebugData* data = OwnData();
    if (data == nullptr) {
        return std::nullopt;
    }
    std::optional<TRDDebugSymbol> symbol = data->LookupSymbol(offset);
    if (!symbol) {
        return std::nullopt;
    }
    DebugAnswer answer = Answer(2, "", std::move(symbol->className), std::move(symbol->procedure));
    answer.source = DebugSource::Own;
    // Offset 0x1234 in a function starting at 0x1200 gives 0x34.
    answer.symbolOffset = offset - symbol->start;
    return answer;
}

std::optional<DebugAnswer> ModuleDebugInfo::FromDwarf(std::uint64_t offset) {
    if (!dwarf_) {
        dwarf_ = std::make_unique<DwarfModule>(path_, debugFolders_);
    }
    std::optional<DwarfLocation> location = dwarf_->Lookup(offset);
    if (!location) {
        return std::nullopt;
    }
    SourceRange& range = location->range;
    const std::int32_t line = static_cast<std::int32_t>(range.line);
    const std::int32_t first = static_cast<std::int32_t>(range.procedureLine);
    DebugAnswer answer = Answer(static_cast<std::uint8_t>(line > 0 ? 4 : 3), std::move(range.unit),
                                std::move(range.className), std::move(range.procedure), line,
                                first > 0 && line > first ? line - first : 0);
    answer.source = DebugSource::Dwarf;
    // The inlined frames keep DWARF's innermost-first order.
    for (InlinedFrame& frame : location->inlined) {
        answer.inlined.push_back({std::move(frame.unit), std::move(frame.className),
                                  std::move(frame.procedure), static_cast<std::int32_t>(frame.line),
                                  static_cast<std::int32_t>(frame.lineOffset)});
    }
    return answer;
}

std::optional<DebugAnswer> ModuleDebugInfo::FromSymbols(std::uint64_t offset, DebugSource source) {
    // The outer optional records that the table was read, and the inner one whether reading
    // worked, so a file without the table is not read again.
    auto& cache = source == DebugSource::Symtab ? symtab_ : exportList_;
    if (!cache) {
        cache = ReadFunctionSymbols(
            path_, source == DebugSource::Symtab ? SymbolTable::Full : SymbolTable::Exports, 0);
    }
    if (!*cache) {
        return std::nullopt;
    }
    const TRurudoFunctionInfo* function = (*cache)->Find(static_cast<std::uintptr_t>(offset));
    if (function == nullptr) {
        return std::nullopt;
    }
    FunctionName name = SplitSymbolName(function->name.c_str());
    DebugAnswer answer = Answer(2, "", std::move(name.className), std::move(name.procedure));
    answer.source = source;
    answer.symbolOffset = offset - function->address;
    // Tested on the stored name, since the reporter's prefixes are mangled ones.
    answer.reporterSymbol = IsReporterSymbol(function->name);
    return answer;
}

}  // namespace rudevudid::capture
