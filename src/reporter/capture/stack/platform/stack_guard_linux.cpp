/*
 * Finds the address range below a stack where running out of stack faults, from /proc/self/maps.
 * The mappings are scanned in address order, keeping the one before, until the mapping that
 * contains stackTop is reached. An inaccessible mapping that touches it from below is taken as the
 * guard. Otherwise, for a [stack] mapping, the guard is a gap of at most kGrowingStackGap ending
 * at its start.
 */
#include <cstdio>
#include <cstring>

#include "reporter/capture/stack/stack_guard.h"

namespace rudevudid::capture {
namespace {

// The gap that the kernel keeps below a growing stack (stack_guard_gap, 256 pages).
constexpr std::uintptr_t kGrowingStackGap = 1024 * 1024;

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool accessible = false;
    bool growingStack = false;
};

}  // namespace

std::optional<StackGuardArea> FindStackGuardArea(std::uintptr_t stackTop) {
    // A stackTop of 0 names no stack.
    if (stackTop == 0) {
        return std::nullopt;
    }
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) {
        return std::nullopt;
    }
    Mapping below;  // the mapping before the current one
    std::optional<StackGuardArea> area;
    char line[4096];
    while (!area && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, permissions) != 3) {
            continue;
        }
        const Mapping current{start, end, std::strncmp(permissions, "---", 3) != 0,
                              std::strstr(line, "[stack]") != nullptr};
        // stackTop is an exclusive upper end, so the mapping that holds the stack has start <
        // stackTop <= end.
        if (current.start < stackTop && stackTop <= current.end) {
            if (below.end == current.start && !below.accessible) {
                area = StackGuardArea{below.start, current.start};
            } else if (current.growingStack) {
                // The floor stops at 0 instead of wrapping. With a stack starting at
                // 0x7ffd00000000 and the mapping below ending at 0x7ffcfff80000, the area starts
                // at the higher of that end and 0x7ffcfff00000.
                const std::uintptr_t floor =
                    current.start > kGrowingStackGap ? current.start - kGrowingStackGap : 0;
                area = StackGuardArea{below.end > floor ? below.end : floor, current.start};
            }
            // The containing mapping ends the scan whether or not an area was found.
            break;
        }
        below = current;
    }
    std::fclose(maps);
    return area;
}

}  // namespace rudevudid::capture
