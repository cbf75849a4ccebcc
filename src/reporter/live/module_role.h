#pragma once

#include <cstdint>
#include <typeinfo>

namespace rudevudid::live {

// Whether this module is a library loaded into a program that carries the reporter too: the
// program file exports the reporter's entries and has a stored block that this reporter reads.
// Such a library forwards: its exceptions and faults are handled once, by the program's
// reporter, with the library's options; the library starts no thread, installs no handler and
// interposes nothing itself. False until the start-up decided it with DecideForwarding.
bool ForwardsToExecutable();
void DecideForwarding();

// The program file's own export `name` (its hook or entry), null when it has none.
void* ExecutableExport(const char* name);

// For an entry of this module (`own`, only for its type): the program's entry of the same name
// when this library forwards to it, else null (the module handles the call itself).
template <typename Function>
Function* ProgramEntry(Function* /*own*/, const char* name) {
    return ForwardsToExecutable() ? reinterpret_cast<Function*>(ExecutableExport(name)) : nullptr;
}

// Notes a throw for the reporter that handles it: this module's own when it reports alone, the
// program's when it forwards. Arguments as RecordRaise takes them. Cheap; no allocation.
void NoteThrow(void* object, const std::type_info* type, std::uintptr_t throwReturn,
               std::uintptr_t callerFrame, std::uintptr_t stackPosition);

// The same for this module's own reporter alone; ignored inside the reporter's own work.
void RecordThrowHere(void* object, const std::type_info* type, std::uintptr_t throwReturn,
                     std::uintptr_t callerFrame, std::uintptr_t stackPosition);

}  // namespace rudevudid::live
