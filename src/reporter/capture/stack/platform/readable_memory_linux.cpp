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
    pid_t process = getpid();
};

ProcessMemory::ProcessMemory() : regions_(std::make_unique<Regions>()) {
    Refresh();
}

ProcessMemory::~ProcessMemory() = default;

void ProcessMemory::Refresh() {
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
    auto after = std::upper_bound(
        readable.begin(), readable.end(), address,
        [](std::uintptr_t value, const Regions::Region& region) { return value < region.start; });
    if (after == readable.begin()) {
        return false;
    }
    const Regions::Region& region = *(after - 1);
    return address >= region.start && address + size <= region.end;
}

bool ProcessMemory::Read(std::uintptr_t address, void* out, std::size_t size) {
    if (size == 0) {
        return true;
    }
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return process_vm_readv(regions_->process, &local, 1, &remote, 1, 0) ==
           static_cast<ssize_t>(size);
}

}  // namespace rudevudid::capture
