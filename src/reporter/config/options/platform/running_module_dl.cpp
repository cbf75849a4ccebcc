// The running module through the dynamic linker: dladdr on an address of this very file tells
// which loaded object holds the reporter's code.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "reporter/base/platform/loaded_library.h"
#include "reporter/config/options/running_module.h"

namespace rudevudid::capture {
namespace {

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (path.empty() || realpath(path.c_str(), resolved) == nullptr) {
        return path;
    }
    return resolved;
}

std::string ExecutableFile() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

// A loaded object's handle: its ELF header, the start of its lowest loaded segment.
uintptr_t ObjectBase(const dl_phdr_info& info) {
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        if (info.dlpi_phdr[i].p_type == PT_LOAD) {
            const uintptr_t start =
                info.dlpi_addr + info.dlpi_phdr[i].p_vaddr - info.dlpi_phdr[i].p_offset;
            if (start < lowest) {
                lowest = start;
            }
        }
    }
    return lowest == UINTPTR_MAX ? info.dlpi_addr : lowest;
}

// The main program's base as the dynamic linker lists it (the first object).
uintptr_t ExecutableBase() {
    uintptr_t base = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            *static_cast<uintptr_t*>(data) = ObjectBase(*info);
            return 1;
        },
        &base);
    return base;
}

// The name under which the dynamic linker loaded the object `handle` ("" for the program), or
// nothing when no loaded object has that handle.
std::optional<std::string> LoadedObjectName(uintptr_t handle) {
    struct Search {
        uintptr_t handle;
        bool first = true;
        std::optional<std::string> name;
    } search{handle};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& search = *static_cast<Search*>(data);
            const bool first = std::exchange(search.first, false);
            if (ObjectBase(*info) != search.handle) {
                return 0;
            }
            search.name = first || info->dlpi_name == nullptr ? "" : info->dlpi_name;
            return 1;
        },
        &search);
    return search.name;
}

RunningModule FindRunningModule() {
    RunningModule module;
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&FindRunningModule), &info) != 0) {
        module.handle = reinterpret_cast<uintptr_t>(info.dli_fbase);
        if (module.handle == ExecutableBase() || info.dli_fname == nullptr ||
            info.dli_fname[0] == '\0') {
            module.fileName = ExecutableFile();
        } else {
            module.fileName = Canonical(info.dli_fname);
        }
    } else {
        module.fileName = ExecutableFile();
        module.handle = ExecutableBase();
    }
    return module;
}

}  // namespace

const RunningModule& TheRunningModule() {
    static const RunningModule module = FindRunningModule();
    return module;
}

bool IsRunningModuleFile(const std::string& fileName) {
    const RunningModule& module = TheRunningModule();
    if (fileName.empty() || module.fileName.empty()) {
        return false;
    }
    return fileName == module.fileName || Canonical(fileName) == module.fileName;
}

uintptr_t ModuleHandleOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        return 0;
    }
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

uintptr_t ExecutableHandle() {
    return ExecutableBase();
}

std::string ExecutableFileName() {
    return ExecutableFile();
}

void* ModuleExport(uintptr_t handle, const char* name) {
    const std::optional<std::string> object = LoadedObjectName(handle);
    if (!object) {
        return nullptr;
    }
    void* const symbol = LoadedLibrary::IfLoaded(*object).Symbol(name);
    // The program's handle searches the whole global scope, a library's its dependencies too.
    return symbol != nullptr && ModuleHandleOf(symbol) == handle ? symbol : nullptr;
}

}  // namespace rudevudid::capture
