#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace rudevudid::capture {

// The virtual-method slots changed so far, each with the method it held before.
class THookedMethodsList {
  public:
    struct Entry {
        const void* const* vtable;
        std::size_t slot;
        const void* previous;
    };

    // Puts `method` into slot `slot` of the class's virtual-method table (what an object's
    // vtable pointer points to) and gives the method that was there. When the slot holds
    // `method` already, gives the method recorded when it was put there. Writes only into a
    // table that lies inside a loaded module; gives null when it does not or cannot write.
    const void* Hook(const void* const* vtable, std::size_t slot, const void* method);

    // Writes the recorded previous method back; false when the slot was not hooked.
    bool Unhook(const void* const* vtable, std::size_t slot);

    // Writes every recorded previous method back, the last hooked first.
    void RestoreAll();

  private:
    std::mutex lock_;
    std::vector<Entry> entries_;
};

// The process's list, used by the reporter and restored at its shutdown.
THookedMethodsList& HookedMethods();

// The virtual-method table of a polymorphic object.
inline const void* const* VirtualMethodTable(const void* object) {
    return *static_cast<const void* const* const*>(object);
}

}  // namespace rudevudid::capture
