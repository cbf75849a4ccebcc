// Memory queries and changes for hooking, on /proc/self/maps, process_vm_readv and mmap.

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "reporter/base/code_memory.h"

namespace rudevudid::capture {
namespace {

// One line of /proc/self/maps: the mapping's start, its end (excluded) and its permissions as
// kAccess flags.
struct MappedRange {
    std::uintptr_t start;
    std::uintptr_t end;
    int access;
};

// The process's mappings in address order, as the kernel lists them.
std::vector<MappedRange> ReadMappings() {
    // When the maps file cannot be opened the list is empty, so PageProtection answers nothing and
    // MapExecutableNear treats the whole span from lowest to highest as one free gap.
    std::vector<MappedRange> ranges;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) {
        return ranges;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        // "%4s" stores at most four characters, such as "r-xp", plus the terminator; only the
        // first three letters are looked at.
        char permissions[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, permissions) != 3) {
            continue;
        }
        int access = (permissions[0] == 'r' ? kAccessRead : 0) |
                     (permissions[1] == 'w' ? kAccessWrite : 0) |
                     (permissions[2] == 'x' ? kAccessExecute : 0);
        ranges.push_back({start, end, access});
    }
    std::fclose(maps);
    return ranges;
}

int ToProtection(int access) {
    return ((access & kAccessRead) ? PROT_READ : 0) | ((access & kAccessWrite) ? PROT_WRITE : 0) |
           ((access & kAccessExecute) ? PROT_EXEC : 0);
}

// The lowest address that user mappings may take, and the end of the user half of the
// address space.
constexpr std::uintptr_t kLowestMapping = 0x10000;
constexpr std::uintptr_t kUserSpaceEnd = 0x7FFFFFFFF000;

}  // namespace

bool IsReadableMemory(const void* address, std::size_t size) {
    // Reading our own memory through the kernel fails cleanly where a plain read would fault.
    // The buffer is on the stack: the leak-tracking allocator asks this too, from inside malloc.
    char buffer[256];
    auto from = reinterpret_cast<std::uintptr_t>(address);
    while (size > 0) {
        std::size_t chunk = std::min(size, sizeof buffer);
        iovec local{buffer, chunk};
        iovec remote{reinterpret_cast<void*>(from), chunk};
        // A short read counts as a failure just as -1 does, so a range that runs into an unmapped
        // page reads as unreadable. A size of 0 gives true without any read.
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(chunk)) {
            return false;
        }
        from += chunk;
        size -= chunk;
    }
    return true;
}

std::optional<int> PageProtection(const void* address) {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const MappedRange& range : ReadMappings()) {
        // Ranges are half-open: an address equal to a range's end belongs to the next mapping, if
        // there is one.
        if (at >= range.start && at < range.end) {
            return range.access;
        }
    }
    return std::nullopt;
}

bool SetPageProtection(void* pageStart, std::size_t length, int access) {
    return mprotect(pageStart, length, ToProtection(access)) == 0;
}

std::size_t PageSize() {
    // Asked of the system once, on the first call.
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Maps `size` bytes, readable and executable, at a page-aligned address inside [lowest, highest]
// and in a free gap, as close to `near` as the gaps allow; nullptr when no gap has room or every
// mapping attempt fails.
void* MapExecutableNear(std::uintptr_t near, std::uintptr_t lowest, std::uintptr_t highest,
                        std::size_t size) {
    std::uintptr_t page = PageSize();
    lowest = std::max(lowest, kLowestMapping);
    highest = std::min(highest, kUserSpaceEnd);
    std::vector<MappedRange> ranges = ReadMappings();
    std::vector<std::uintptr_t> candidates;
    std::uintptr_t gapStart = 0;
    // Clips a gap to the bounds, takes the point nearest `near` that leaves room, and rounds it up
    // to a page; if that overruns, it rounds the last fitting start down. With 0x1000 pages, gap
    // [0x20000, 0x3F800) and size 0x2000, a `near` of 0x3F000 clamps to 0x3D800, rounds up to
    // 0x3E000, which overruns, so the candidate becomes 0x3D000.
    auto consider = [&](std::uintptr_t start, std::uintptr_t end) {
        start = std::max(start, lowest);
        end = std::min(end, highest);
        // This also drops a gap that clipping left empty, where end is below start.
        if (end < start + size) {
            return;
        }
        std::uintptr_t candidate = std::clamp(near, start, end - size);
        candidate = (candidate + page - 1) & ~(page - 1);
        if (candidate + size > end) {
            candidate = (end - size) & ~(page - 1);
        }
        if (candidate >= start) {
            candidates.push_back(candidate);
        }
    };
    for (const MappedRange& range : ranges) {
        consider(gapStart, range.start);
        // max keeps gapStart from moving back when a range ends below an earlier one.
        gapStart = std::max(gapStart, range.end);
    }
    // The gap after the last mapping, up to the end of user space.
    consider(gapStart, kUserSpaceEnd);
    auto distance = [near](std::uintptr_t at) { return at > near ? at - near : near - at; };
    // Candidates are tried nearest first.
    std::sort(candidates.begin(), candidates.end(),
              [&](std::uintptr_t a, std::uintptr_t b) { return distance(a) < distance(b); });
    for (std::uintptr_t candidate : candidates) {
        // MAP_FIXED_NOREPLACE fails instead of replacing a mapping, so a gap filled since the maps
        // were read is left alone and the next candidate is tried.
        void* mapped = mmap(reinterpret_cast<void*>(candidate), size, PROT_READ | PROT_EXEC,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (mapped == reinterpret_cast<void*>(candidate)) {
            return mapped;
        }
        if (mapped != MAP_FAILED) {
            munmap(mapped, size);  // an old kernel took the address as a hint only
        }
    }
    return nullptr;
}

void FlushInstructionCache(void* address, std::size_t size) {
    auto* begin = static_cast<char*>(address);
    // Makes code written into the range visible to instruction fetch before it runs.
    __builtin___clear_cache(begin, begin + size);
}

}  // namespace rudevudid::capture
