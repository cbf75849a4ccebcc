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

// The program file of the process (the main executable): its handle and full file name.
uintptr_t ExecutableHandle();
std::string ExecutableFileName();

// The address of the function or object that the module `handle` itself exports as `name`, or
// null when it exports none (a definition of another module that the name would reach does not
// count). The module stays loaded; the answer is valid while it does.
void* ModuleExport(uintptr_t handle, const char* name);

}  // namespace rudevudid::capture
