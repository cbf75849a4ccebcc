#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reporter/capture/debug/debug_data.h"
#include "reporter/capture/debug/elf_symbols.h"

namespace rudevudid::capture {

class DwarfModule;

// Where an answer came from, in the order they are asked.
enum class DebugSource : std::uint8_t { None, Own, Dwarf, Symtab, Exports };

// "own", "dwarf", "symtab", "exports" or "none".
const char* DebugSourceName(DebugSource source);

// What the debug information knows of one address.
struct DebugAnswer {
    std::uint8_t kind = 1;  // 1 module only, 2 procedure, 3 unit and procedure, 4 with line
    std::string unit;
    std::string className;
    std::string procedure;
    std::int32_t line = 0;
    std::int32_t lineOffset = 0;
    DebugSource source = DebugSource::None;
    // For an answer from a symbol (kind 2): how far the address lies into the function.
    std::optional<std::uint64_t> symbolOffset;
    // The symbol is the reporter's own code (IsReporterSymbol).
    bool reporterSymbol = false;
    // The calls inlined at the address, innermost first (answers with a line only).
    std::vector<TRDDebugLocation> inlined;
};

// A module's own debug data: the bytes from its stored block, the block's version and how its
// names are read.
struct OwnDebugData {
    std::vector<std::uint8_t> bytes;
    std::uint32_t version = 0;
    std::shared_ptr<const DebugNameDecoder> names;
};

// The debug information of one module, its sources opened on first use. Not thread-safe.
class ModuleDebugInfo {
  public:
    // `path` is the module's file; `own` its stored debug data when it has a stored block;
    // `code` reads its code for the procedure start test; `exports` says whether its export
    // list may name functions (not for the main executable); `debugFolders` overrides the
    // search path of separate debug files.
    ModuleDebugInfo(std::string path, std::optional<OwnDebugData> own, ModuleCodeReader code,
                    bool exports, std::string debugFolders = {});
    ~ModuleDebugInfo();

    // Resolves `offset` (from the load base): the module's own data; for a module without it,
    // its DWARF; then the functions its own data names without lines, its symbol table and
    // its exports. The first source that knows the address wins; with `only` set just that
    // source is asked. Never throws.
    DebugAnswer Resolve(std::uint64_t offset, std::optional<DebugSource> only = std::nullopt);

  private:
    std::optional<DebugAnswer> FromOwn(std::uint64_t offset);
    std::optional<DebugAnswer> FromOwnSymbols(std::uint64_t offset);
    const TRDDebugData* OwnData();
    std::optional<DebugAnswer> FromDwarf(std::uint64_t offset);
    std::optional<DebugAnswer> FromSymbols(std::uint64_t offset, DebugSource source);

    std::string path_;
    std::optional<OwnDebugData> own_;
    std::unique_ptr<TRDDebugData> ownData_;  // over own_'s bytes
    ModuleCodeReader code_;
    bool exports_;
    std::string debugFolders_;
    std::unique_ptr<DwarfModule> dwarf_;
    std::optional<std::optional<TRurudoFunctionsList>> symtab_;
    std::optional<std::optional<TRurudoFunctionsList>> exportList_;
};

}  // namespace rudevudid::capture
