/*
 * Keeps a record of each virtual-method slot it overwrites, with the pointer the slot held before,
 * so that the slot can be written back later. Hook writes through WriteProtectedMemory and appends
 * an entry only when the write succeeded. Unhook takes the newest entry for a slot, and RestoreAll
 * undoes every entry, newest first. All three hold lock_, and HookedMethods gives one list for the
 * whole process.
 */
#include "reporter/hooks/virtual_method_hook.h"

#include <dlfcn.h>

#include "reporter/hooks/hooks.h"
#include "reporter/hooks/protected_memory.h"

namespace rudevudid::capture {

const void* THookedMethodsList::Hook(const void* const* vtable, std::size_t slot,
                                     const void* method) {
    RestoreHooksAtShutdown();
    std::lock_guard<std::mutex> guard(lock_);
    const void* current = vtable[slot];
    // Nothing is written when the slot holds `method` already. The matching entry's previous
    // pointer is given, so that a repeated Hook gets the original method and not `method` itself.
    if (current == method) {
        for (const Entry& entry : entries_) {
            if (entry.vtable == vtable && entry.slot == slot) {
                return entry.previous;
            }
        }
        return current;
    }
    Dl_info module;
    // A zero from dladdr means the slot's address lies in no loaded module; then nothing is
    // written and null is given.
    if (dladdr(&vtable[slot], &module) == 0 ||
        !WriteProtectedMemory(const_cast<const void**>(&vtable[slot]), &method, sizeof method)) {
        return nullptr;
    }
    // Hooking a slot again with a different method adds a second entry, whose previous pointer is
    // the first hook.
    entries_.push_back({vtable, slot, current});
    return current;
}

bool THookedMethodsList::Unhook(const void* const* vtable, std::size_t slot) {
    std::lock_guard<std::mutex> guard(lock_);
    // The latest record of the slot holds what was there before anyone of us changed it last.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (entry->vtable == vtable && entry->slot == slot) {
            WriteProtectedMemory(const_cast<const void**>(&vtable[slot]), &entry->previous,
                                 sizeof entry->previous);
            // std::next(entry).base() is the forward iterator to the same element that the reverse
            // iterator names.
            entries_.erase(std::next(entry).base());
            return true;
        }
    }
    return false;
}

void THookedMethodsList::RestoreAll() {
    std::lock_guard<std::mutex> guard(lock_);
    // Going newest first matters when a slot was hooked twice. For example, with entries
    // (original) and then (A), writing A and then original leaves the original.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        WriteProtectedMemory(const_cast<const void**>(&entry->vtable[entry->slot]),
                             &entry->previous, sizeof entry->previous);
    }
    entries_.clear();
}

THookedMethodsList& HookedMethods() {
    static THookedMethodsList list;
    return list;
}

}  // namespace rudevudid::capture
