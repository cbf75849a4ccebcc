#pragma once

#include <cstdint>
#include <string>

#include "reporter/config/options/module_options.h"

namespace rudevudid::capture {

// The options with which the running module's reporter handles an exception that happened in
// the module `moduleHandle` (file `moduleFile`): each module of the process that carries the
// reporter has options of its own, and the module where the exception happened decides.
// - The running module itself, or no module (handle 0): `running`, the running module's own.
// - Another module: the options of its stored block (the defaults when it has none), then what
//   that module published at run time in its shared options block. When those options have
//   BehaviourFlags 0x0008 (a library takes the executable's options, the default), `running`
//   instead: a library without a block of its own, or one that did not ask otherwise, is
//   reported as the program says.
// The stored block of a module is read once per module and file. The reference stays valid
// until the next call; call it under the reporter's global lock.
const TRurudoModuleOptionsEx& ExceptionModuleOptions(std::uintptr_t moduleHandle,
                                                     const std::string& moduleFile,
                                                     const TRurudoModuleOptionsEx& running);

}  // namespace rudevudid::capture
