#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rudevudid::capture {

// Page protection, as a set of these bits.
enum MemoryAccess : int { kAccessRead = 1, kAccessWrite = 2, kAccessExecute = 4 };

// Whether all `size` bytes at `address` can be read, tested without touching them (no fault
// even for unmapped or guard pages). Allocates nothing; safe inside allocator hooks.
bool IsReadableMemory(const void* address, std::size_t size);

// The protection of the mapped page holding `address`; empty when it is not mapped.
std::optional<int> PageProtection(const void* address);

// Sets the protection of whole pages; false when the system refuses.
bool SetPageProtection(void* pageStart, std::size_t length, int access);

// The size of a memory page.
std::size_t PageSize();

// Maps `size` bytes of readable, executable memory at an address between `lowest` and `highest`
// (the whole block inside that window), as near to `near` as the free gaps allow; nullptr when
// no gap of the window is free.
void* MapExecutableNear(std::uintptr_t near, std::uintptr_t lowest, std::uintptr_t highest,
                        std::size_t size);

// Makes freshly written code visible to instruction fetch.
void FlushInstructionCache(void* address, std::size_t size);

}  // namespace rudevudid::capture
