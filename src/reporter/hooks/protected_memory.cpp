/*
 * Writes into pages whose protection may forbid it: the protection of every page the range touches
 * is read first, then each page is opened for read, write and execute, the bytes are copied only
 * if all of them opened, and each page gets back its own previous protection.
 */
#include "reporter/hooks/protected_memory.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "reporter/base/code_memory.h"

namespace rudevudid::capture {

bool WriteProtectedMemory(void* address, const void* data, std::size_t size) {
    if (size == 0) {
        return true;
    }
    std::uintptr_t page = PageSize();
    // With 4096-byte pages, address 0x1ffe and size 8 give first 0x1000 and end 0x2006, so pages
    // 0x1000 and 0x2000.
    auto first = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    auto end = reinterpret_cast<std::uintptr_t>(address) + size;
    // Pages may differ in protection (code next to relocation data), so each keeps its own.
    std::vector<int> previous;
    for (std::uintptr_t at = first; at < end; at += page) {
        std::optional<int> access = PageProtection(reinterpret_cast<void*>(at));
        if (!access) {
            return false;
        }
        previous.push_back(*access);
    }
    std::size_t changed = 0;
    for (; changed < previous.size(); ++changed) {
        auto* at = reinterpret_cast<void*>(first + changed * page);
        if (!SetPageProtection(at, page, kAccessRead | kAccessWrite | kAccessExecute)) {
            break;
        }
    }
    bool writable = changed == previous.size();
    if (writable) {
        std::memcpy(address, data, size);
    }
    // Only the pages actually changed are reset, so a failure part way leaves every protection as
    // it was.
    for (std::size_t i = 0; i < changed; ++i) {
        SetPageProtection(reinterpret_cast<void*>(first + i * page), page, previous[i]);
    }
    if (writable) {
        FlushInstructionCache(address, size);
    }
    return writable;
}

}  // namespace rudevudid::capture
