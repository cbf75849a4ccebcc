#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace rudevudid::leaks {

// Marks a block of the leak-tracking manager: the 4 bytes right before the caller's address,
// and the trailer right after the caller's bytes.
inline constexpr std::uint32_t kBlockMark = 0x100FAB10;
inline constexpr std::size_t kStackDepth = 35;
inline constexpr std::size_t kTrailerSize = sizeof(std::uint32_t);

enum BlockState : std::uint8_t {
    kBlockLive = 0,
    kBlockReleased = 1,  // released by the program, kept recognisable for a while
    kBlockRemoved = 2,   // live, but left out of the leak report
};

struct ThreadHeap;

// The header in front of every tracked block, laid out for 64 bits: pointer-sized links and
// stack entries, and a size that keeps the caller's address 16-byte aligned.
struct BlockHeader {
    BlockHeader* previous;  // in the live list of its heap
    BlockHeader* next;
    std::uint64_t size;  // bytes requested by the caller
    union {
        std::uint64_t order;        // while live: its number in its heap, in allocation order
        BlockHeader* nextReleased;  // once released by another thread: the hand-over list
    };
    // Another thread may release the block while its owner works on the header's links.
    std::atomic<std::uint8_t> state;
    std::uint8_t objectMark;  // 1: allocated by operator new
    std::uint16_t spare;
    std::uint32_t spare1;
    // Return addresses of the allocating call, innermost first, from the chain of frame
    // pointers, ended by a zero when fewer.
    std::uintptr_t stack[kStackDepth];
    void* origin;      // where the underlying allocation starts
    ThreadHeap* heap;  // of the thread that allocated it
    // This header's address scrambled: tells our blocks from memory that happens to hold the
    // mark before a pointer.
    std::uintptr_t check;
    std::uint32_t spare2;
    std::uint32_t mark;
};
static_assert(sizeof(BlockHeader) % 16 == 0);
// A release reads the last 16 bytes first: check word, spare, mark.
static_assert(offsetof(BlockHeader, check) + 16 == sizeof(BlockHeader));
static_assert(offsetof(BlockHeader, mark) + sizeof(std::uint32_t) == sizeof(BlockHeader));

inline constexpr std::uintptr_t kCheckSalt = 0x5A17'C0DE'100F'AB10;

}  // namespace rudevudid::leaks
