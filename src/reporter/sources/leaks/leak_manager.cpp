// The leak-tracking memory manager: the program's allocation functions, defined in the program
// file itself (linked whole and exported), so that every library of the process allocates
// through them. Without tracking in the stored block each one is a flag test in front of glibc.

#include "reporter/sources/leaks/leak_manager.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/sources/leaks/memory_errors.h"
#include "reporter/sources/leaks/stored_flags.h"
#include "reporter/sources/leaks/thread_heap.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* pointer);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace rudevudid::leaks {
namespace {

constexpr std::size_t kNaturalAlignment = 16;  // what glibc's malloc gives
constexpr std::size_t kPageSize = 4096;

constinit std::uint8_t flags = 0;
constinit std::atomic<bool> tracking = false;
constinit bool setUp = false;  // blocks with headers may exist
using UsableSize = std::size_t (*)(void*);
constinit UsableSize glibcUsableSize = nullptr;

// Per thread: the upper end of its stack (0 until asked), and whether the thread is inside the
// manager's own use of the C library, whose allocations then pass untracked.
constinit thread_local std::uintptr_t stackHigh = 0;
constinit thread_local bool busy = false;
constinit thread_local bool reportingError = false;

std::uintptr_t StackHigh() {
    if (stackHigh == 0) {
        busy = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* low = nullptr;
            std::size_t size = 0;
            pthread_attr_getstack(&attributes, &low, &size);
            stackHigh = reinterpret_cast<std::uintptr_t>(low) + size;
            pthread_attr_destroy(&attributes);
        }
        busy = false;
    }
    return stackHigh;
}

// Return addresses along the chain of frame pointers from `frame` (an allocation function's
// own frame, so the first is its caller's call), ended by a zero when fewer than kStackDepth. A
// frame must lie above the one before and inside the thread's stack; the walk ends at the first
// that does not.
void WalkFrames(const void* frame, std::uintptr_t* out) {
    const std::uintptr_t high = StackHigh();
    auto at = reinterpret_cast<std::uintptr_t>(frame);
    std::size_t depth = 0;
    while (depth < kStackDepth && at % sizeof(std::uintptr_t) == 0 && at + 16 <= high) {
        const auto* slots = reinterpret_cast<const std::uintptr_t*>(at);
        if (slots[1] == 0) {
            break;
        }
        out[depth++] = slots[1];
        if (slots[0] <= at) {
            break;
        }
        at = slots[0];
    }
    if (depth < kStackDepth) {
        out[depth] = 0;  // the stack ends at its first zero
    }
}

BlockHeader* HeaderOf(void* pointer) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(pointer) - sizeof(BlockHeader));
}

// The header of a block that this manager handed out, or null. Reads the 16 bytes before the
// pointer: glibc's own chunk header for a block of glibc, ours for one of ours, so the read is
// as safe as glibc's release of the pointer would be.
BlockHeader* TrackedHeader(void* pointer) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    if (address % kNaturalAlignment != 0 || address < sizeof(BlockHeader)) {
        return nullptr;
    }
    BlockHeader* header = HeaderOf(pointer);
    if (header->mark != kBlockMark ||
        header->check != (reinterpret_cast<std::uintptr_t>(header) ^ kCheckSalt)) {
        return nullptr;
    }
    return header;
}

bool TrackingNow() {
    return tracking.load(std::memory_order_relaxed) && !busy;
}

void* Untracked(std::size_t size, std::size_t alignment) {
    return alignment <= kNaturalAlignment ? __libc_malloc(size) : __libc_memalign(alignment, size);
}

void* Allocate(std::size_t size, std::size_t alignment, const void* frame, bool object) {
    // The reporter's own threads keep caches until the process ends: they are no leaks of the
    // program.
    if (!TrackingNow() || capture::CurrentThreadFlags().insideReporter) {
        return Untracked(size, alignment);
    }
    const bool natural = alignment <= kNaturalAlignment;
    const std::size_t offset = natural
                                   ? sizeof(BlockHeader)
                                   : (sizeof(BlockHeader) + alignment - 1) / alignment * alignment;
    if (size > SIZE_MAX - offset - kTrailerSize - kNaturalAlignment) {
        errno = ENOMEM;
        return nullptr;
    }
    ThreadHeap* heap = CurrentHeap();
    if (heap == nullptr || !Enter(*heap)) {
        // Inside already (a signal handler's allocation) or no heap: the block stays glibc's.
        return Untracked(size, alignment);
    }
    const std::size_t room = natural ? RoomFor(size) : size + kTrailerSize;
    void* origin = natural ? TakeOldest(*heap, room) : nullptr;
    if (origin == nullptr) {
        origin = Untracked(offset + room, alignment);
        if (origin == nullptr) {
            Leave(*heap);
            return nullptr;
        }
    }
    char* user = static_cast<char*>(origin) + offset;
    BlockHeader* header = HeaderOf(user);
    header->size = size;
    header->state.store(kBlockLive, std::memory_order_relaxed);
    header->objectMark = object ? 1 : 0;
    WalkFrames(frame, header->stack);
    header->origin = origin;
    header->heap = heap;
    header->check = reinterpret_cast<std::uintptr_t>(header) ^ kCheckSalt;
    header->spare2 = 0;
    header->mark = kBlockMark;
    std::memcpy(user + size, &kBlockMark, kTrailerSize);
    header->order = ++heap->allocations;
    heap->live.Append(header);
    Leave(*heap);
    return user;
}

void Report(capture::MemoryError error, const void* frame) {
    if ((flags & kLeakReportErrors) == 0 || reportingError) {
        return;
    }
    reportingError = true;
    std::uintptr_t stack[kStackDepth];
    WalkFrames(frame, stack);
    capture::ReportMemoryError(error, stack, kStackDepth);
    reportingError = false;
}

void Release(void* pointer, const void* frame) {
    if (!setUp) {
        __libc_free(pointer);
        return;
    }
    if (pointer == nullptr) {
        return;
    }
    BlockHeader* header = TrackedHeader(pointer);
    if (header == nullptr) {
        // Allocated before tracking began (or by glibc itself): glibc's own.
        __libc_free(pointer);
        return;
    }
    std::uint32_t trailer;
    std::memcpy(&trailer, static_cast<char*>(pointer) + header->size, kTrailerSize);
    ThreadHeap* heap = CurrentHeap();
    if (heap == nullptr || !Enter(*heap)) {
        return;  // inside already: the block is kept rather than unlinked from under its heap
    }
    bool again;
    if (header->heap == heap) {
        again = header->state.load(std::memory_order_relaxed) == kBlockReleased;
        if (!again) {
            header->state.store(kBlockReleased, std::memory_order_relaxed);
            heap->live.Remove(header);
            Quarantine(*heap, header);
        }
    } else {
        again = header->state.exchange(kBlockReleased, std::memory_order_relaxed) == kBlockReleased;
        if (!again) {
            HandOver(*header->heap, header);
        }
    }
    Leave(*heap);
    // Handing a block to glibc again would corrupt its heap: a second release leaves it be.
    if (again) {
        Report(capture::MemoryError::kMultiFree, frame);
    } else if (trailer != kBlockMark) {
        Report(capture::MemoryError::kOverrun, frame);
    }
}

std::size_t UsableSizeOf(void* pointer) {
    if (pointer == nullptr) {
        return 0;
    }
    if (setUp) {
        if (BlockHeader* header = TrackedHeader(pointer)) {
            return header->size;
        }
    }
    if (glibcUsableSize == nullptr) {
        glibcUsableSize = reinterpret_cast<UsableSize>(dlsym(RTLD_NEXT, "malloc_usable_size"));
    }
    return glibcUsableSize != nullptr ? glibcUsableSize(pointer) : 0;
}

void* Resize(void* pointer, std::size_t size, const void* frame) {
    if (pointer == nullptr) {
        return Allocate(size, kNaturalAlignment, frame, false);
    }
    BlockHeader* header = setUp ? TrackedHeader(pointer) : nullptr;
    if (header == nullptr) {
        // A block from before tracking: glibc keeps its bytes, and the result stays untracked.
        return __libc_realloc(pointer, size);
    }
    if (size == 0) {
        Release(pointer, frame);
        return nullptr;
    }
    void* resized = Allocate(size, kNaturalAlignment, frame, false);
    if (resized == nullptr) {
        return nullptr;
    }
    std::memcpy(resized, pointer, header->size < size ? header->size : size);
    Release(pointer, frame);
    return resized;
}

bool PowerOfTwo(std::size_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

void* NewOrThrow(std::size_t size, std::size_t alignment, const void* frame) {
    for (;;) {
        if (void* block = Allocate(size, alignment, frame, true)) {
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* NewOrNull(std::size_t size, std::size_t alignment, const void* frame) noexcept {
    try {
        return NewOrThrow(size, alignment, frame);
    } catch (...) {
        return nullptr;
    }
}

// A child of fork gets the lists as the forking thread saw them, and nobody inside a heap.
void BeforeFork() {
    StopHeaps();
}
void AfterFork() {
    ResumeHeaps();
}
void AfterForkInChild() {
    ResumeHeapsInChild();
}

// Runs from the program's pre-initialisation array: before every library's and the program's
// constructors, so that their allocations are tracked too.
void StartLeakManager(int, char**, char**) {
    const std::uint8_t stored = ReadLeakTrackingFlags();
    if ((stored & kLeakTrackingOn) == 0) {
        return;
    }
    StartHeaps();
    pthread_atfork(BeforeFork, AfterFork, AfterForkInChild);
    flags = stored;
    setUp = true;
    tracking = true;
}

[[gnu::section(".preinit_array"),
  gnu::used]] void (*const startLeakManager)(int, char**, char**) = StartLeakManager;

}  // namespace

std::uint8_t LeakTrackingFlags() {
    return setUp ? flags : 0;
}

void StopTracking() {
    tracking = false;
}

void WithLiveBlocks(void (*visit)(const std::vector<BlockHeader*>& blocks, void* context),
                    void* context) {
    StopHeaps();
    std::vector<BlockHeader*> blocks;
    for (ThreadHeap* heap = FirstHeap(); heap != nullptr; heap = heap->nextHeap) {
        for (BlockHeader* block = heap->live.head; block != nullptr; block = block->next) {
            if (block->state.load(std::memory_order_relaxed) == kBlockLive) {
                blocks.push_back(block);
            }
        }
    }
    // Each thread's blocks in the order it allocated them; the threads' heaps interleaved.
    std::stable_sort(blocks.begin(), blocks.end(), [](const BlockHeader* a, const BlockHeader* b) {
        return a->order < b->order;
    });
    visit(blocks, context);
    ResumeHeaps();
}

void LeaveOutLiveBlocks() {
    StopHeaps();
    for (ThreadHeap* heap = FirstHeap(); heap != nullptr; heap = heap->nextHeap) {
        for (BlockHeader* block = heap->live.head; block != nullptr; block = block->next) {
            std::uint8_t live = kBlockLive;
            block->state.compare_exchange_strong(live, kBlockRemoved, std::memory_order_relaxed);
        }
    }
    ResumeHeaps();
}

void ReleaseLiveBlocks(bool (*chosen)(const BlockHeader& block)) {
    StopHeaps();
    for (ThreadHeap* heap = FirstHeap(); heap != nullptr; heap = heap->nextHeap) {
        for (BlockHeader* block = heap->live.head; block != nullptr;) {
            BlockHeader* next = block->next;
            std::uint8_t live = kBlockLive;
            if (block->state.load(std::memory_order_relaxed) == kBlockLive && chosen(*block) &&
                block->state.compare_exchange_strong(live, kBlockReleased,
                                                     std::memory_order_relaxed)) {
                heap->live.Remove(block);
                __libc_free(block->origin);
            }
            block = next;
        }
    }
    ResumeHeaps();
}

}  // namespace rudevudid::leaks

using rudevudid::leaks::Allocate;
using rudevudid::leaks::NewOrNull;
using rudevudid::leaks::NewOrThrow;
using rudevudid::leaks::Release;

// Each function passes its own frame: the chain from there starts at the program's call.
#define RD_FRAME __builtin_frame_address(0)

extern "C" {

void* malloc(std::size_t size) {
    return Allocate(size, 0, RD_FRAME, false);
}

void free(void* pointer) {
    Release(pointer, RD_FRAME);
}

void* calloc(std::size_t count, std::size_t size) {
    if (!rudevudid::leaks::TrackingNow()) {
        return __libc_calloc(count, size);
    }
    std::size_t total;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = Allocate(total, 0, RD_FRAME, false);
    if (block != nullptr) {
        std::memset(block, 0, total);
    }
    return block;
}

void* realloc(void* pointer, std::size_t size) {
    return rudevudid::leaks::Resize(pointer, size, RD_FRAME);
}

void* reallocarray(void* pointer, std::size_t count, std::size_t size) {
    std::size_t total;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return rudevudid::leaks::Resize(pointer, total, RD_FRAME);
}

void* memalign(std::size_t alignment, std::size_t size) {
    // As glibc does: an alignment that is no power of two is rounded up to one.
    std::size_t powerOfTwo = 1;
    while (powerOfTwo < alignment) {
        powerOfTwo <<= 1;
    }
    return Allocate(size, powerOfTwo, RD_FRAME, false);
}

// glibc's own is memalign under another name: an alignment that is no power of two is
// rounded up as well, and programs written against it keep working.
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (!rudevudid::leaks::PowerOfTwo(alignment) || alignment % sizeof(void*) != 0) {
        return EINVAL;
    }
    void* block = Allocate(size, alignment, RD_FRAME, false);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

void* valloc(std::size_t size) {
    return Allocate(size, rudevudid::leaks::kPageSize, RD_FRAME, false);
}

void* pvalloc(std::size_t size) {
    const std::size_t page = rudevudid::leaks::kPageSize;
    if (size > SIZE_MAX - page) {
        errno = ENOMEM;
        return nullptr;
    }
    return Allocate((size + page - 1) / page * page, page, RD_FRAME, false);
}

std::size_t malloc_usable_size(void* pointer) {
    return rudevudid::leaks::UsableSizeOf(pointer);
}

}  // extern "C"

void* operator new(std::size_t size) {
    return NewOrThrow(size, 0, RD_FRAME);
}
void* operator new[](std::size_t size) {
    return NewOrThrow(size, 0, RD_FRAME);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return NewOrNull(size, 0, RD_FRAME);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return NewOrNull(size, 0, RD_FRAME);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return NewOrThrow(size, static_cast<std::size_t>(alignment), RD_FRAME);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return NewOrThrow(size, static_cast<std::size_t>(alignment), RD_FRAME);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewOrNull(size, static_cast<std::size_t>(alignment), RD_FRAME);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewOrNull(size, static_cast<std::size_t>(alignment), RD_FRAME);
}

void operator delete(void* pointer) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete[](void* pointer) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete(void* pointer, std::size_t) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(pointer, RD_FRAME);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(pointer, RD_FRAME);
}
