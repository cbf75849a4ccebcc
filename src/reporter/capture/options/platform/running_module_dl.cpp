// The running module through the dynamic linker: dladdr on an address of this very file tells
// which loaded object holds the reporter's code.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "reporter/capture/options/running_module.h"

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

// The main program's base as the dynamic linker lists it (first object, empty name).
uintptr_t ExecutableBase() {
    uintptr_t base = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* out = static_cast<uintptr_t*>(data);
            // The first object is the program; its ELF header is the lowest loaded segment.
            uintptr_t lowest = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    const uintptr_t start =
                        info->dlpi_addr + info->dlpi_phdr[i].p_vaddr - info->dlpi_phdr[i].p_offset;
                    if (start < lowest) {
                        lowest = start;
                    }
                }
            }
            *out = lowest == UINTPTR_MAX ? info->dlpi_addr : lowest;
            return 1;
        },
        &base);
    return base;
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

}  // namespace rudevudid::capture
