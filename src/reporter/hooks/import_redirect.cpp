/*
 * Redirects imported functions by rewriting GOT slots of chosen loaded modules. RedirectImport
 * first looks up the function's real address, then walks every loaded module with dl_iterate_phdr,
 * passing a Redirection through the callback. For each module named, the dynamic section gives its
 * relocation, symbol and string tables; slots whose symbol name matches and which hold the real
 * address, or a lazy stub, are overwritten through WriteProtectedMemory. Each change is appended
 * to redirectedImports under importsLock, and RestoreRedirectedImports writes those back in
 * reverse order and empties the list.
 */
#include "reporter/hooks/import_redirect.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "reporter/base/platform/loaded_library.h"
#include "reporter/hooks/hooks.h"
#include "reporter/hooks/protected_memory.h"

namespace rudevudid::capture {
namespace {

std::mutex importsLock;
// In order of change, so that walking it backwards undoes the latest change first.
std::vector<TSaveDLLProc> redirectedImports;

// "/lib/libc.so.6" gives "libc.so.6"; a path without a slash is returned whole.
std::string FileName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExecutablePath() {
    char path[4096];
    // readlink adds no terminating zero, so the returned size delimits the name; on failure the
    // name is empty.
    ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    return size > 0 ? std::string(path, size) : std::string();
}

// The parts of a loaded module's dynamic section that lead to its import slots.
struct DynamicTables {
    const ElfW(Rela) * pltRelocations = nullptr;
    std::size_t pltRelocationsSize = 0;
    const ElfW(Rela) * relocations = nullptr;
    std::size_t relocationsSize = 0;
    const ElfW(Sym) * symbols = nullptr;
    const char* strings = nullptr;
};

// Entries the module lacks stay null or zero, which RedirectInTable treats as nothing to scan.
DynamicTables ReadDynamicTables(const dl_phdr_info* info) {
    DynamicTables tables;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC) {
            continue;
        }
        auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);
        // The dynamic loader turns most entries into addresses; where it leaves them as
        // offsets (read-only dynamic sections) they are still below the load address.
        auto address = [info](ElfW(Addr) value) {
            // For a module loaded at 0x7f0000000000, an entry left as 0x3e00 becomes
            // 0x7f0000003e00; an entry already at or above the load address is kept.
            return value < info->dlpi_addr ? value + info->dlpi_addr : value;
        };
        for (; entry->d_tag != DT_NULL; ++entry) {
            switch (entry->d_tag) {
                case DT_JMPREL:
                    tables.pltRelocations =
                        reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr));
                    break;
                case DT_PLTRELSZ:
                    tables.pltRelocationsSize = entry->d_un.d_val;
                    break;
                case DT_RELA:
                    tables.relocations =
                        reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr));
                    break;
                case DT_RELASZ:
                    tables.relocationsSize = entry->d_un.d_val;
                    break;
                case DT_SYMTAB:
                    tables.symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr));
                    break;
                case DT_STRTAB:
                    tables.strings = reinterpret_cast<const char*>(address(entry->d_un.d_ptr));
                    break;
                default:
                    break;
            }
        }
    }
    return tables;
}

// Whether `address` lies in one of the module's loaded segments.
bool InsideModule(const dl_phdr_info* info, std::uintptr_t address) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD && address >= start && address < start + header.p_memsz) {
            return true;
        }
    }
    return false;
}

// The request handed through dl_iterate_phdr's void pointer to every module; `changed` turns true
// once any slot in any module is written.
struct Redirection {
    const std::vector<std::string>* modules;
    std::string executableName;
    std::string importName;
    const char* function;
    const void* original;
    const void* replacement;
    bool changed = false;
};

void RedirectInTable(const dl_phdr_info* info, const std::string& module,
                     const DynamicTables& tables, const ElfW(Rela) * relocations, std::size_t size,
                     Redirection& redirection) {
    if (relocations == nullptr || tables.symbols == nullptr || tables.strings == nullptr) {
        return;
    }
    // Each Elf64_Rela is 24 bytes, so a DT_PLTRELSZ of 48 holds 2 relocations.
    for (std::size_t i = 0; i < size / sizeof(ElfW(Rela)); ++i) {
        const ElfW(Rela)& relocation = relocations[i];
        auto type = ELF64_R_TYPE(relocation.r_info);
        // Only these two relocation types leave a plain function address in a GOT slot.
        if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) {
            continue;
        }
        const ElfW(Sym)& symbol = tables.symbols[ELF64_R_SYM(relocation.r_info)];
        // The match is by name alone; the slot check below decides whether the slot belongs to the
        // wanted library.
        if (std::strcmp(tables.strings + symbol.st_name, redirection.function) != 0) {
            continue;
        }
        // r_offset is relative to the module's load address.
        auto** slot = reinterpret_cast<const void**>(info->dlpi_addr + relocation.r_offset);
        const void* held = *slot;
        bool lazyStub = type == R_X86_64_JUMP_SLOT &&
                        InsideModule(info, reinterpret_cast<std::uintptr_t>(held));
        if (held != redirection.original && !lazyStub) {
            continue;  // bound to another library's function of that name, or redirected already
        }
        // The value kept is the slot's previous content, so restoring also brings back an unbound
        // lazy stub.
        if (WriteProtectedMemory(slot, &redirection.replacement, sizeof(void*))) {
            redirectedImports.push_back({module, redirection.importName, held, slot});
            redirection.changed = true;
        }
    }
}

int RedirectInModule(dl_phdr_info* info, std::size_t, void* data) {
    auto& redirection = *static_cast<Redirection*>(data);
    // dl_iterate_phdr reports the main program with an empty name, so it is matched by its
    // executable's file name.
    std::string module = info->dlpi_name && info->dlpi_name[0] ? FileName(info->dlpi_name)
                                                               : redirection.executableName;
    const auto& wanted = *redirection.modules;
    if (std::find(wanted.begin(), wanted.end(), module) == wanted.end()) {
        // Returning 0 keeps dl_iterate_phdr going over the remaining modules.
        return 0;
    }
    DynamicTables tables = ReadDynamicTables(info);
    // Jump slots usually sit in the PLT relocations and GLOB_DAT slots in the general table; both
    // are scanned.
    RedirectInTable(info, module, tables, tables.pltRelocations, tables.pltRelocationsSize,
                    redirection);
    RedirectInTable(info, module, tables, tables.relocations, tables.relocationsSize, redirection);
    return 0;
}

}  // namespace

bool RedirectImport(const std::vector<std::string>& modules, const std::string& library,
                    const std::string& function, const void* replacement, const void** original) {
    RestoreHooksAtShutdown();
    *original = nullptr;
    *original = LoadedLibrary::IfLoaded(library).Symbol(function.c_str());
    if (*original == nullptr) {
        return false;
    }
    // importName reads as, for instance, "libc.so.6.malloc".
    Redirection redirection{&modules,
                            FileName(ExecutablePath()),
                            library + "." + function,
                            function.c_str(),
                            *original,
                            replacement};
    // Held across the whole walk, so slot writes and list appends of one call never interleave
    // with another call or a restore.
    std::lock_guard<std::mutex> lock(importsLock);
    dl_iterate_phdr(RedirectInModule, &redirection);
    // False both when no named module is loaded and when no slot held the function or its stub.
    return redirection.changed;
}

void RestoreRedirectedImports() {
    std::lock_guard<std::mutex> lock(importsLock);
    // Backwards, so a slot written twice ends with the value it had before the first write.
    for (auto saved = redirectedImports.rbegin(); saved != redirectedImports.rend(); ++saved) {
        WriteProtectedMemory(saved->slot, &saved->replaced, sizeof(void*));
    }
    // Emptied so that a later round of hooking starts with its own records.
    redirectedImports.clear();
}

}  // namespace rudevudid::capture
