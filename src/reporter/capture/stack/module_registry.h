#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "reporter/capture/debug/module_debug_info.h"
#include "reporter/capture/stack/readable_memory.h"

namespace rudevudid::capture {

// The reporter's record of one loaded module, as far as call stacks need it.
struct TRurudoModuleInfo {
    std::uintptr_t handle = 0;  // load base: the address of the module's ELF header
    std::string fileName;
    bool mainExecutable = false;
    std::unique_ptr<ModuleDebugInfo> debug;  // opened on the first lookup
};

// Gives a module's own debug data from its stored block, or nullopt when it has none.
using OwnDebugDataSource = std::function<std::optional<OwnDebugData>(const std::string& file)>;

// The modules of the own process, their records made on demand and kept for the registry's
// life, so that entries keep pointing at a record after its module is unloaded. Not
// thread-safe.
class ModuleRegistry {
  public:
    // `memory` reads module code for the debug lookups; `ownData` finds stored debug data (when
    // empty: the module file's stored block, read without a password).
    ModuleRegistry(ReadableMemory& memory, OwnDebugDataSource ownData = {});
    ~ModuleRegistry();

    // The record of the module that maps `address`, or nullptr outside every module.
    TRurudoModuleInfo* ModuleOf(std::uintptr_t address);

    // Opens the module's debug information when it is not open yet.
    ModuleDebugInfo& DebugInfo(TRurudoModuleInfo& module);

  private:
    ReadableMemory& memory_;
    OwnDebugDataSource ownData_;
    std::map<std::uintptr_t, std::unique_ptr<TRurudoModuleInfo>> modules_;
};

}  // namespace rudevudid::capture
