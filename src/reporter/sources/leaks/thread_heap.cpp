// Heaps of one thread each, so that an allocation and a release of the same thread take no lock
// and no atomic read-modify-write: the owner marks itself inside with a plain store, and the
// rare thread that needs every heap still (the leak report, a fork) pays for the fence through
// membarrier, which makes every running thread's stores visible before it goes on. Where the
// kernel does not offer it, each entry pays for a full fence instead.

#include "reporter/sources/leaks/thread_heap.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

extern "C" {
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace rudevudid::leaks {

constinit thread_local ThreadHeap* threadHeap = nullptr;
constinit std::atomic<bool> heapsStopping = false;
constinit bool cheapEntry = false;

namespace {

constinit std::atomic<ThreadHeap*> heaps = nullptr;
pthread_mutex_t stopLock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t adoptLock = PTHREAD_MUTEX_INITIALIZER;
pthread_key_t heapKey;
constinit bool keyMade = false;

int Membarrier(int command) {
    return static_cast<int>(syscall(__NR_membarrier, command, 0, 0));
}

// The thread ends: its heap waits for the next thread that needs one, blocks and all.
void GiveUp(void* heap) {
    threadHeap = nullptr;
    static_cast<ThreadHeap*>(heap)->owned.store(false, std::memory_order_release);
}

ThreadHeap* TakeOver() {
    for (ThreadHeap* heap = heaps.load(std::memory_order_acquire); heap != nullptr;
         heap = heap->nextHeap) {
        bool free = false;
        if (!heap->owned.load(std::memory_order_relaxed) &&
            heap->owned.compare_exchange_strong(free, true, std::memory_order_acquire)) {
            return heap;
        }
    }
    return nullptr;
}

ThreadHeap* MakeHeap() {
    void* memory = __libc_memalign(alignof(ThreadHeap), sizeof(ThreadHeap));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* heap = new (memory) ThreadHeap{};
    heap->owned.store(true, std::memory_order_relaxed);
    heap->nextHeap = heaps.load(std::memory_order_relaxed);
    while (!heaps.compare_exchange_weak(heap->nextHeap, heap, std::memory_order_release)) {
    }
    return heap;
}

// Where the lines start that glibc's release and a new header touch: glibc's chunk header and the
// links (glibc's 16 bytes end where the header starts), the stack's first entries, and the last
// 32 bytes (origin, heap, check word and mark), which a release reads too. The stack's deeper
// entries are written only as deep as the program's stack is.
constexpr std::size_t kHeaderLinesWritten[] = {0, 64, offsetof(BlockHeader, origin),
                                               sizeof(BlockHeader) - 1};
constexpr std::size_t kPrefetchAhead = 4;

}  // namespace

ThreadHeap* TakeHeap() {
    pthread_mutex_lock(&adoptLock);
    ThreadHeap* heap = TakeOver();
    if (heap == nullptr) {
        heap = MakeHeap();
    }
    pthread_mutex_unlock(&adoptLock);
    // Set first: the key's slot may be allocated, through this heap.
    threadHeap = heap;
    if (heap != nullptr && keyMade) {
        pthread_setspecific(heapKey, heap);
    }
    return heap;
}

void WaitWhileStopped(ThreadHeap& heap) {
    do {
        heap.inside.store(false, std::memory_order_release);
        pthread_mutex_lock(&stopLock);
        pthread_mutex_unlock(&stopLock);
        heap.inside.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    } while (heapsStopping.load(std::memory_order_relaxed));
}

void TakeInReleased(ThreadHeap& heap) {
    BlockHeader* block = heap.released.exchange(nullptr, std::memory_order_acquire);
    while (block != nullptr) {
        BlockHeader* next = block->nextReleased;
        heap.live.Remove(block);
        Quarantine(heap, block);
        block = next;
    }
}

void Quarantine(ThreadHeap& heap, BlockHeader* block) {
    if (block->size > kQuarantineBytes) {
        __libc_free(block->origin);
        return;
    }
    while (QuarantineFull(heap, block->size)) {
        __libc_free(PopOldest(heap));
    }
    const bool natural = block->origin == block;
    heap.quarantine[(heap.first + heap.count) % kQuarantineBlocks] = {
        block->origin, block->size, natural ? RoomFor(block->size) : 0};
    ++heap.count;
    heap.bytes += block->size;
    // The blocks next to leave have been out of use the longest, and likely out of the cache:
    // the next allocation of the same room takes one over, or glibc reads it when it is returned
    // and hands it out again; either way a new header is written over it. Fetched a few releases
    // ahead, it is there by then.
    const auto* next = static_cast<const char*>(
        heap.quarantine[(heap.first + kPrefetchAhead) % kQuarantineBlocks].origin);
    for (const std::size_t at : kHeaderLinesWritten) {
        __builtin_prefetch(next + at, 1);
    }
}

void HandOver(ThreadHeap& owner, BlockHeader* block) {
    block->nextReleased = owner.released.load(std::memory_order_relaxed);
    while (!owner.released.compare_exchange_weak(
        block->nextReleased, block, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

void StopHeaps() {
    pthread_mutex_lock(&stopLock);
    heapsStopping.store(true, std::memory_order_seq_cst);
    if (cheapEntry) {
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    }
    for (ThreadHeap* heap = FirstHeap(); heap != nullptr; heap = heap->nextHeap) {
        // The stopping thread's own heap is never inside here.
        while (heap->inside.load(std::memory_order_acquire)) {
            sched_yield();
        }
    }
}

void ResumeHeaps() {
    heapsStopping.store(false, std::memory_order_release);
    pthread_mutex_unlock(&stopLock);
}

void ResumeHeapsInChild() {
    for (ThreadHeap* heap = FirstHeap(); heap != nullptr; heap = heap->nextHeap) {
        if (heap != threadHeap) {
            heap->owned.store(false, std::memory_order_relaxed);
        }
    }
    ResumeHeaps();
}

ThreadHeap* FirstHeap() {
    return heaps.load(std::memory_order_acquire);
}

void StartHeaps() {
    cheapEntry = Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    keyMade = pthread_key_create(&heapKey, GiveUp) == 0;
}

}  // namespace rudevudid::leaks
