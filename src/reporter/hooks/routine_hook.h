#pragma once

#include <string>

namespace rudevudid::capture {

// Hooks a routine: its first instructions are moved into a trampoline placed within 2 GiB of it
// and replaced by a jump to `replacement`; calling the returned trampoline runs the routine as
// it was before. Both addresses go through the import-thunk rule first, so a PLT entry hooks the
// routine it leads to. Hooking a routine that is hooked already returns its trampoline and
// changes nothing. `name` is for the messages. Throws EProcNull for a null routine and
// EHookingError when the routine cannot be hooked (it is then left as it was). Thread-safe.
const void* HookRoutine(const void* routine, const void* replacement, const std::string& name);

// Writes the saved first bytes of every hooked routine back, the last hooked first. The
// trampolines stay in place, since a thread may still be running inside one.
void RestoreHookedRoutines();

}  // namespace rudevudid::capture
