// Loaded modules on Linux: dl_iterate_phdr names each module and its loaded segments.

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "reporter/capture/stack/module_registry.h"

#include "reporter/capture/debug/stored_debug_data.h"
#include "reporter/capture/stack/readable_memory.h"

namespace rudevudid::capture {
namespace {

// Carries the address into dl_iterate_phdr's callback and the matching module out of it; visited
// counts the callbacks, so the first one is marked as the main executable.
struct Search {
    std::uintptr_t address = 0;
    int visited = 0;  // the loader lists the main executable first
    bool found = false;
    bool mainExecutable = false;
    std::uintptr_t handle = 0;
    std::string fileName;
};

// The load base is the lowest start - p_offset over the loadable segments, where file offset 0 is
// mapped: with dlpi_addr 0x400000, p_vaddr 0x1000 and p_offset 0x1000, it is 0x401000 - 0x1000 =
// 0x400000. Returning 1 stops the iteration at the module that holds the address, while 0 goes on
// to the next.
int FindModule(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    const bool mainExecutable = search.visited++ == 0;
    std::uintptr_t header = UINTPTR_MAX;
    bool contains = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        // Segments whose p_vaddr lies below p_offset give no base; when no segment gives one,
        // header stays UINTPTR_MAX and ModuleOf returns nullptr.
        if (segment.p_vaddr >= segment.p_offset) {
            header = std::min<std::uintptr_t>(header, start - segment.p_offset);
        }
        // Comparing address - start with p_memsz tests start <= address < start + p_memsz without
        // computing an end that could overflow.
        if (search.address >= start && search.address - start < segment.p_memsz) {
            contains = true;
        }
    }
    if (!contains) {
        return 0;
    }
    search.found = true;
    search.mainExecutable = mainExecutable;
    search.handle = header;
    // A null name becomes empty, which ModuleOf replaces with the executable's path.
    search.fileName = info->dlpi_name != nullptr ? info->dlpi_name : "";
    return 1;
}

// readlink does not end the string with a zero, so its returned length builds the string; on
// failure or an empty result the path is empty.
std::string ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

ModuleRegistry::ModuleRegistry(ReadableMemory& memory, OwnDebugDataSource ownData)
    : memory_(memory), ownData_(std::move(ownData)) {
    // Without a given source, stored debug data is read from the module file itself.
    if (!ownData_) {
        ownData_ = [](const std::string& file) { return ReadOwnDebugData(file); };
    }
}

ModuleRegistry::~ModuleRegistry() = default;

TRurudoModuleInfo* ModuleRegistry::ModuleOf(std::uintptr_t address) {
    Search search;
    search.address = address;
    dl_iterate_phdr(FindModule, &search);
    if (!search.found || search.handle == UINTPTR_MAX) {
        return nullptr;
    }
    // Records are keyed by load base, so every address of one module reaches the same record.
    // operator[] inserts an empty pointer on the first lookup of a base, and the lines below fill
    // it.
    auto& record = modules_[search.handle];
    if (!record) {
        record = std::make_unique<TRurudoModuleInfo>();
        record->handle = search.handle;
        record->mainExecutable = search.mainExecutable;
        record->fileName =
            search.mainExecutable || search.fileName.empty() ? ExecutablePath() : search.fileName;
    }
    return record.get();
}

ModuleDebugInfo& ModuleRegistry::DebugInfo(TRurudoModuleInfo& module) {
    if (!module.debug) {
        std::optional<OwnDebugData> own = ownData_(module.fileName);
        const std::uintptr_t base = module.handle;
        ReadableMemory& memory = memory_;
        // The reader keeps the base by value and the memory by reference. It turns debug offsets
        // into absolute addresses, and one unreadable byte makes it return false instead of
        // faulting. The last argument is true for every module except the main executable.
        module.debug = std::make_unique<ModuleDebugInfo>(
            module.fileName, std::move(own),
            [base, &memory](std::uint64_t offset, std::span<std::uint8_t> out) {
                return memory.IsReadable(base + offset, out.size()) &&
                       memory.Read(base + offset, out.data(), out.size());
            },
            !module.mainExecutable);
    }
    return *module.debug;
}

}  // namespace rudevudid::capture
