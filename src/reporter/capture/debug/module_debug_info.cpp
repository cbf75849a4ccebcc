#include "reporter/capture/debug/module_debug_info.h"

#include "reporter/capture/debug/dwarf_module.h"
#include "reporter/capture/debug/function_names.h"

namespace rudevudid::capture {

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
        // File-based sources stand in only for modules that carry no debug data of their own.
        const bool fileSources = !own_ || only;
        if (!answer && fileSources && wanted(DebugSource::Dwarf)) {
            answer = FromDwarf(offset);
        }
        if (!answer && fileSources && wanted(DebugSource::Symtab)) {
            answer = FromSymbols(offset, DebugSource::Symtab);
        }
        if (!answer && (exports_ || only) && wanted(DebugSource::Exports)) {
            answer = FromSymbols(offset, DebugSource::Exports);
        }
    } catch (...) {
        answer.reset();
    }
    return answer ? *answer : DebugAnswer{};
}

std::optional<DebugAnswer> ModuleDebugInfo::FromOwn(std::uint64_t offset) {
    if (!own_ || !own_->names) {
        return std::nullopt;
    }
    if (!ownData_) {
        ownData_ = std::make_unique<TRDDebugData>(own_->bytes, own_->version, *own_->names);
    }
    std::optional<TRDDebugLocation> location = ownData_->Lookup(offset, code_);
    if (!location) {
        return std::nullopt;
    }
    return DebugAnswer{4,
                       std::move(location->unit),
                       std::move(location->className),
                       std::move(location->procedure),
                       location->line,
                       location->lineOffset,
                       DebugSource::Own};
}

std::optional<DebugAnswer> ModuleDebugInfo::FromDwarf(std::uint64_t offset) {
    if (!dwarf_) {
        dwarf_ = std::make_unique<DwarfModule>(path_, debugFolders_);
    }
    std::optional<SourceRange> range = dwarf_->Lookup(offset);
    if (!range) {
        return std::nullopt;
    }
    const std::int32_t line = static_cast<std::int32_t>(range->line);
    const std::int32_t first = static_cast<std::int32_t>(range->procedureLine);
    return DebugAnswer{static_cast<std::uint8_t>(line > 0 ? 4 : 3),
                       std::move(range->unit),
                       std::move(range->className),
                       std::move(range->procedure),
                       line,
                       first > 0 && line > first ? line - first : 0,
                       DebugSource::Dwarf};
}

std::optional<DebugAnswer> ModuleDebugInfo::FromSymbols(std::uint64_t offset, DebugSource source) {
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
    return DebugAnswer{2, "", std::move(name.className), std::move(name.procedure), 0, 0, source};
}

}  // namespace rudevudid::capture
