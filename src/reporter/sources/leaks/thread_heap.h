#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "reporter/sources/leaks/block_header.h"

namespace rudevudid::leaks {

// Bytes and blocks that a thread keeps released but recognisable, so that a second release of
// one of them is caught rather than handed to glibc.
inline constexpr std::size_t kQuarantineBytes = 256 << 10;
inline constexpr std::size_t kQuarantineBlocks = 256;

// A doubly linked list of blocks in the order they were appended.
struct BlockList {
    BlockHeader* head = nullptr;
    BlockHeader* tail = nullptr;

    void Append(BlockHeader* block) {
        block->previous = tail;
        block->next = nullptr;
        (tail != nullptr ? tail->next : head) = block;
        tail = block;
    }
    void Remove(BlockHeader* block) {
        (block->previous != nullptr ? block->previous->next : head) = block->next;
        (block->next != nullptr ? block->next->previous : tail) = block->previous;
    }
};

// The blocks of one thread: what it allocated and still holds, and what it released lately.
// Only its owner thread changes its lists, without any atomic instruction, inside Enter and
// Leave; a thread that releases another thread's block hands it over through `released`, and
// StopHeaps keeps every owner out while the lists are read at the end of the process.
struct alignas(64) ThreadHeap {
    BlockList live;             // in allocation order
    std::uint64_t allocations;  // numbers the heap's blocks in allocation order
    // The quarantine: a ring of the allocations released last, the oldest at `first`.
    struct Quarantined {
        void* origin;
        std::size_t size;
        std::size_t room;  // RoomFor(size) of a block at natural alignment, else 0
    };
    Quarantined quarantine[kQuarantineBlocks];
    std::size_t first;
    std::size_t count;
    std::size_t bytes;

    std::atomic<bool> inside;            // the owner is between Enter and Leave
    std::atomic<bool> owned;             // a running thread owns the heap; else it waits for one
    std::atomic<BlockHeader*> released;  // released by other threads, linked by nextReleased
    ThreadHeap* nextHeap;                // every heap, newest first; heaps are never freed
};

// What the inline paths below read; set up by thread_heap.cpp.
extern constinit thread_local ThreadHeap* threadHeap;
extern constinit std::atomic<bool> heapsStopping;
extern constinit bool cheapEntry;  // membarrier stands in for the owners' fences

// The calling thread's heap, made or taken over from a thread that ended; null when none can be
// made.
ThreadHeap* TakeHeap();
inline ThreadHeap* CurrentHeap() {
    ThreadHeap* heap = threadHeap;
    return heap != nullptr ? heap : TakeHeap();
}

void WaitWhileStopped(ThreadHeap& heap);
void TakeInReleased(ThreadHeap& heap);

// Brackets every change of the owner's heap. Enter waits while the heaps are stopped and takes
// in the blocks that other threads released; false when the heap is entered already (a signal
// handler that allocates while its thread was inside): the caller then leaves the lists alone.
inline bool Enter(ThreadHeap& heap) {
    if (heap.inside.load(std::memory_order_relaxed)) {
        return false;
    }
    heap.inside.store(true, std::memory_order_relaxed);
    if (cheapEntry) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    if (heapsStopping.load(std::memory_order_relaxed)) {
        WaitWhileStopped(heap);
    }
    if (heap.released.load(std::memory_order_relaxed) != nullptr) {
        TakeInReleased(heap);
    }
    return true;
}
inline void Leave(ThreadHeap& heap) {
    heap.inside.store(false, std::memory_order_release);
}

// What a block at natural alignment takes after its header: the caller's bytes and the trailer,
// rounded up to glibc's 16-byte steps, so that any two blocks of the same room can take each
// other's place.
inline std::size_t RoomFor(std::size_t size) {
    return (size + kTrailerSize + 15) & ~std::size_t{15};
}

// Puts a released block in the quarantine of `heap` (its owner, inside), returning to glibc what
// falls out of it.
void Quarantine(ThreadHeap& heap, BlockHeader* block);

// Whether `bytes` more would push the quarantine's oldest block out.
inline bool QuarantineFull(const ThreadHeap& heap, std::size_t bytes) {
    return heap.count == kQuarantineBlocks || heap.bytes + bytes > kQuarantineBytes;
}

// Takes the quarantine's oldest block out of it (the owner, inside), giving its allocation.
inline void* PopOldest(ThreadHeap& heap) {
    const ThreadHeap::Quarantined& oldest = heap.quarantine[heap.first];
    heap.first = (heap.first + 1) % kQuarantineBlocks;
    --heap.count;
    heap.bytes -= oldest.size;
    return oldest.origin;
}

// The allocation of the quarantine's oldest block when the next release would send it back to
// glibc anyway and it has exactly `room`: the owner (inside) takes it for a new block of the same
// room, which spares glibc's release and allocation of the same chunk. Null otherwise.
inline void* TakeOldest(ThreadHeap& heap, std::size_t room) {
    if (heap.count == 0 || !QuarantineFull(heap, room) ||
        heap.quarantine[heap.first].room != room) {
        return nullptr;
    }
    return PopOldest(heap);
}

// A block of another thread's heap, released by this thread (inside its own heap, so that
// StopHeaps waits for the hand-over).
void HandOver(ThreadHeap& owner, BlockHeader* block);

// Keeps every thread out of its heap until ResumeHeaps: while stopped, the lists of all heaps can
// be read and changed by the stopping thread. One stop at a time.
void StopHeaps();
void ResumeHeaps();
// In the child of a fork made while stopped: the other threads' heaps wait for new owners.
void ResumeHeapsInChild();
// Every heap, for a thread that stopped them.
ThreadHeap* FirstHeap();

// Sets up what the heaps need; called once before the first allocation is tracked.
void StartHeaps();

}  // namespace rudevudid::leaks
