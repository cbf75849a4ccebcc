#pragma once

#include <cstdint>
#include <optional>

namespace rudevudid::capture {

// The guard area below a thread's stack: the addresses where the stack runs out. A write into
// it is a stack overflow wherever the stack pointer stands (it may point into the guard itself).
struct StackGuardArea {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;  // exclusive: the lowest address of the stack

    bool Contains(std::uintptr_t address) const { return address >= low && address < high; }
};

// The guard area of the stack whose upper end is `stackTop`, from the process's mappings: the
// inaccessible mapping right below the stack of a thread the runtime started; below the main
// thread's growing stack, the gap the system keeps free (at most 1 MiB, up to the next
// mapping). None when no stack ends at `stackTop`. Reads /proc/self/maps: not for signal
// handlers.
std::optional<StackGuardArea> FindStackGuardArea(std::uintptr_t stackTop);

}  // namespace rudevudid::capture
