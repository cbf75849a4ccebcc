// The readable-memory test on Linux: /proc/self/maps for the regions, process_vm_readv for the
// reads.

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "reporter/capture/stack/readable_memory.h"

namespace rudevudid::capture {

struct ProcessMemory::Regions {
    struct Region {
        std::uintptr_t start;
        std::uintptr_t end;
    };
    std::vector<Region> readable;  // in address order, neighbours merged
    std::size_t lastHit = 0;       // values cluster: the region found last is tried first
    pid_t process = getpid();

    // Pages read during this trace, by page number modulo the cache size: a trace reads the
    // bytes before thousands of values, most of them in the same few pages of stack and code,
    // and one system call per page is far cheaper than one per value.
    static constexpr std::size_t kPageSize = 4096;
    static constexpr std::size_t kCachedPages = 64;
    struct Page {
        std::uintptr_t number = 0;
        bool valid = false;
        std::uint8_t bytes[kPageSize];
    };
    std::vector<Page> pages = std::vector<Page>(kCachedPages);

    const std::uint8_t* PageAt(std::uintptr_t number) {
        Page& page = pages[number % kCachedPages];
        if (!page.valid || page.number != number) {
            iovec local{page.bytes, kPageSize};
            iovec remote{reinterpret_cast<void*>(number * kPageSize), kPageSize};
            page.number = number;
            page.valid = process_vm_readv(process, &local, 1, &remote, 1, 0) ==
                         static_cast<ssize_t>(kPageSize);
            if (!page.valid) {
                return nullptr;
            }
        }
        return page.bytes;
    }
};

ProcessMemory::ProcessMemory() : regions_(std::make_unique<Regions>()) {
    Refresh();
}

ProcessMemory::~ProcessMemory() = default;

void ProcessMemory::Refresh() {
    for (Regions::Page& page : regions_->pages) {
        page.valid = false;
    }
    regions_->readable.clear();
    regions_->process = getpid();
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) {
        return;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, permissions) != 3 ||
            permissions[0] != 'r') {
            continue;
        }
        // The kernel's [vvar] pages are listed readable but refuse process_vm_readv.
        if (std::strstr(line, "[vvar]") != nullptr) {
            continue;
        }
        auto& readable = regions_->readable;
        if (!readable.empty() && readable.back().end == start) {
            readable.back().end = end;
        } else {
            readable.push_back({start, end});
        }
    }
    std::fclose(maps);
}

bool ProcessMemory::IsReadable(std::uintptr_t address, std::size_t size) {
    if (size == 0) {
        return true;
    }
    if (address + size < address) {
        return false;
    }
    const auto& readable = regions_->readable;
    auto contains = [&](const Regions::Region& region) {
        return address >= region.start && address + size <= region.end;
    };
    if (regions_->lastHit < readable.size() && contains(readable[regions_->lastHit])) {
        return true;
    }
    auto after = std::upper_bound(
        readable.begin(), readable.end(), address,
        [](std::uintptr_t value, const Regions::Region& region) { return value < region.start; });
    if (after == readable.begin() || !contains(*(after - 1))) {
        return false;
    }
    regions_->lastHit = static_cast<std::size_t>(after - 1 - readable.begin());
    return true;
}

bool ProcessMemory::Read(std::uintptr_t address, void* out, std::size_t size) {
    auto* to = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        const std::uintptr_t number = address / Regions::kPageSize;
        const std::size_t offset = address % Regions::kPageSize;
        const std::size_t chunk = std::min(size, Regions::kPageSize - offset);
        const std::uint8_t* page = regions_->PageAt(number);
        if (page == nullptr) {
            return false;
        }
        std::memcpy(to, page + offset, chunk);
        to += chunk;
        address += chunk;
        size -= chunk;
    }
    return true;
}

}  // namespace rudevudid::capture
