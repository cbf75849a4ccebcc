#pragma once

#include <elfutils/libdwfl.h>

namespace rudevudid::capture {

// libdwfl's find_debuginfo callback, kept to this machine: a module's separate debug file by its
// build id under the debug folders, else by its `.gnu_debuglink` name beside the module, in its
// ".debug" folder and under the absolute debug folders. A file whose build id (or, without one,
// whose checksum) differs from the module's is passed over. libdwfl's standard callback would
// go on to ask debuginfod servers: a report is written while the program fails and must neither
// wait on the network nor load the client's libraries. `*userData` is the search path in
// libdwfl's form (folders separated by ":", "+" or "-" before one to check or not check the
// checksum), or null for the default; libdwfl's `debuginfo_path` must be the same.
int FindLocalDebugFile(Dwfl_Module* module, void** userData, const char* moduleName,
                       Dwarf_Addr base, const char* fileName, const char* debugLink,
                       GElf_Word debugLinkChecksum, char** debugFileName);

}  // namespace rudevudid::capture
