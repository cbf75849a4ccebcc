// The loaded modules from the dynamic linker's list of ELF objects and their files.

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "reporter/handling/report/module_version.h"
#include "reporter/handling/report/modules_section.h"

namespace rudevudid::capture {
namespace {

std::string ExecutablePath() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// The dl_iterate_phdr callback, called once per loaded object with the vector as data; returning 0
// keeps the iteration going. Objects without an absolute path that stat can reach are skipped.
int AddModule(dl_phdr_info* info, std::size_t, void* data) {
    auto& modules = *static_cast<std::vector<ModuleRecord>*>(data);
    std::string file = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (file.empty() && modules.empty()) {
        file = ExecutablePath();  // the first object is the program itself
    }
    struct stat status {};
    if (file.empty() || file.front() != '/' || ::stat(file.c_str(), &status) != 0) {
        return 0;  // the vDSO and other objects without a file
    }
    ModuleRecord module;
    module.handle = info->dlpi_addr;
    // The handle is the address of the first PT_LOAD segment, the base plus its virtual address;
    // without one it stays the load base.
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            module.handle = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            break;
        }
    }
    const std::size_t slash = file.find_last_of('/');
    module.name = file.substr(slash + 1);
    // A file directly under the root keeps "/" as its folder: "/init" gives name "init" and path
    // "/".
    module.path = slash == 0 ? "/" : file.substr(0, slash);
    module.size = static_cast<std::uint64_t>(status.st_size);
    module.modified = ModuleFileTime(status.st_mtime);
    module.version = StoredModuleVersion(file);
    modules.push_back(std::move(module));
    return 0;
}

}  // namespace

std::vector<ModuleRecord> LoadedModules() {
    std::vector<ModuleRecord> modules;
    ::dl_iterate_phdr(AddModule, &modules);
    // The list is sorted by handle, so the table shows modules in address order whatever order the
    // linker reported them in.
    std::sort(modules.begin(), modules.end(),
              [](const ModuleRecord& a, const ModuleRecord& b) { return a.handle < b.handle; });
    return modules;
}

}  // namespace rudevudid::capture
