#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rudevudid::capture {

// One function of a module's symbol table or export list.
struct TRurudoFunctionInfo {
    std::string name;  // as stored (mangled for C++)
    std::uintptr_t address = 0;
    std::int32_t size = 0;
};

// A module's functions sorted by address.
class TRurudoFunctionsList {
  public:
    TRurudoFunctionsList() = default;
    explicit TRurudoFunctionsList(std::vector<TRurudoFunctionInfo> functions);

    // The function whose [address, address + max(size, 1)) contains `address`, or nullptr.
    const TRurudoFunctionInfo* Find(std::uintptr_t address) const;

    const std::vector<TRurudoFunctionInfo>& functions() const { return functions_; }

  private:
    std::vector<TRurudoFunctionInfo> functions_;
};

enum class SymbolTable : std::uint8_t {
    Full,     // .symtab: every function the linker kept
    Exports,  // .dynsym: the functions the module exports
};

// Reads the defined functions of one symbol table of the ELF file `path`, their addresses
// taken as offsets from the load base plus `loadBase`. nullopt when the file cannot be read or
// has no such table.
std::optional<TRurudoFunctionsList> ReadFunctionSymbols(const std::string& path, SymbolTable table,
                                                        std::uintptr_t loadBase);

}  // namespace rudevudid::capture
