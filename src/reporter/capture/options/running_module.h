#pragma once

#include <cstdint>
#include <string>

namespace rudevudid::capture {

// The module (executable or shared library) whose code is running the reporter: the library is
// linked statically into each module that carries it, so every module has its own answer.
struct RunningModule {
    // The module's load base, the address of its ELF header in memory; the reporter's "module
    // handle".
    uintptr_t handle = 0;
    // The full file name of the module (for the executable, the target of /proc/self/exe).
    std::string fileName;
};

// Found once, on first use.
const RunningModule& TheRunningModule();

// Whether `fileName` names the running module's file (compared as given, then canonically).
bool IsRunningModuleFile(const std::string& fileName);

// The handle of the module that contains `address`, 0 when no module does.
uintptr_t ModuleHandleOf(const void* address);

}  // namespace rudevudid::capture
