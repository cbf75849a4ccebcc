#include "reporter/config/options/exception_module_options.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <utility>

#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/shared_options_block.h"
#include "reporter/config/storage/stored_block.h"

namespace rudevudid::capture {
namespace {

// BehaviourFlags 0x0008: a library is reported with the options of the executable.
constexpr std::uint16_t kBehaviourLibraryTakesExecutableOptions = 0x0008;

struct ModuleOptionsEntry {
    std::unique_ptr<TRurudoModuleOptionsEx> stored;     // from the module's stored block
    std::unique_ptr<TRurudoModuleOptionsEx> published;  // the stored ones, changed at run time
};

// Kept for the process's life, as the module records are: a module unloaded and loaded again at
// the same place with another file gets an entry of its own.
std::map<std::pair<std::uintptr_t, std::string>, ModuleOptionsEntry>& Entries() {
    static auto* entries = new std::map<std::pair<std::uintptr_t, std::string>, ModuleOptionsEntry>;
    return *entries;
}

}  // namespace

const TRurudoModuleOptionsEx& ExceptionModuleOptions(std::uintptr_t moduleHandle,
                                                     const std::string& moduleFile,
                                                     const TRurudoModuleOptionsEx& running) {
    if (moduleHandle == 0 || moduleHandle == TheRunningModule().handle || moduleFile.empty()) {
        return running;
    }
    ModuleOptionsEntry& entry = Entries()[{moduleHandle, moduleFile}];
    if (!entry.stored) {
        // Not the running module's own object: nothing it does is published.
        entry.stored = std::make_unique<TRurudoModuleOptionsEx>(moduleFile, false);
        LoadStoredOptions(moduleFile, *entry.stored, true);
        entry.published = std::make_unique<TRurudoModuleOptionsEx>(moduleFile, false);
    }
    entry.published->Assign(entry.stored.get());
    LoadSharedOptions(static_cast<std::uint32_t>(getpid()), moduleHandle, *entry.published);
    if ((entry.published->BehaviourFlags() & kBehaviourLibraryTakesExecutableOptions) != 0) {
        return running;
    }
    return *entry.published;
}

}  // namespace rudevudid::capture
