#pragma once

#include <atomic>
#include <string_view>

#include "reporter/capture/stack/module_registry.h"
#include "reporter/capture/stack/stack_tracer.h"

namespace rudevudid::capture {

// True for the source files that make up the reporter, whose entries are hidden from the call
// stacks it shows.
bool IsReporterUnit(std::string_view unit);

// Resolves addresses of the own process through its modules' debug information: own debug
// data, else DWARF and the symbol table, else exports. Entries of the reporter's own units (or,
// without lines, its own symbols) are reduced to the module only, until an internal error has
// occurred.
class ProcessAddressResolver final : public AddressResolver {
  public:
    explicit ProcessAddressResolver(ModuleRegistry& modules) : modules_(modules) {}

    void Resolve(std::uintptr_t address, std::uint32_t threadId, StackEntry& entry, bool first,
                 bool running) override;
    void DescribeModule(std::uintptr_t address, std::uint32_t threadId, StackEntry& entry,
                        bool first, bool running) override;

    // From now on the reporter's own entries are shown, so that its own failure can be seen.
    void InternalErrorOccurred() { showReporterUnits_ = true; }

  private:
    ModuleRegistry& modules_;
    std::atomic<bool> showReporterUnits_ = false;
};

}  // namespace rudevudid::capture
