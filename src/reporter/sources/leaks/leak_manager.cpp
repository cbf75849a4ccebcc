// The leak-tracking memory manager: the program's allocation functions, defined in the program
// file itself (linked whole and exported), so that every library of the process allocates
// through them. Without tracking in the stored block each one is a flag test in front of glibc.

#include "reporter/sources/leaks/leak_manager.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/uio.h>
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
// Released blocks stay recognisable (and unused) while they are among the last released of their
// shard, so that a second release of one is caught rather than handed to glibc.
constexpr std::size_t kQuarantineBytes = 256 << 10;
constexpr std::size_t kQuarantineBlocks = 256;
// Threads link their blocks into lists of their own shard, so that two threads allocating at
// once do not fight over one lock and one list head.
constexpr std::size_t kShardCount = 16;

constinit std::uint8_t flags = 0;
constinit std::atomic<bool> tracking = false;
constinit bool setUp = false;  // blocks with headers may exist
using UsableSize = std::size_t (*)(void*);
constinit UsableSize glibcUsableSize = nullptr;

struct BlockList {
    BlockHeader* head = nullptr;
    BlockHeader* tail = nullptr;
    std::size_t count = 0;
    std::size_t bytes = 0;

    void Append(BlockHeader* block) {
        block->previous = tail;
        block->next = nullptr;
        (tail != nullptr ? tail->next : head) = block;
        tail = block;
        ++count;
        bytes += block->size;
    }
    void Remove(BlockHeader* block) {
        (block->previous != nullptr ? block->previous->next : head) = block->next;
        (block->next != nullptr ? block->next->previous : tail) = block->previous;
        --count;
        bytes -= block->size;
    }
};
// One shard: its lock (a one-byte spin lock held only while a block is linked or unlinked), its
// live blocks in allocation order and its quarantine. A block is released under the lock of the
// shard that it was allocated in, whichever thread releases it.
struct alignas(64) Shard {
    std::atomic<bool> lock = false;
    std::uint64_t allocations = 0;  // numbers the shard's blocks in allocation order
    BlockList live;
    BlockList quarantine;

    void Lock() {
        int spins = 0;
        while (lock.exchange(true, std::memory_order_acquire)) {
            while (lock.load(std::memory_order_relaxed)) {
                if (++spins < 64) {
                    __builtin_ia32_pause();
                } else {
                    sched_yield();
                    spins = 0;
                }
            }
        }
    }
    void Unlock() { lock.store(false, std::memory_order_release); }
};
constinit Shard shards[kShardCount];
constinit std::atomic<unsigned> nextShard = 0;

// Per thread: the upper end of its stack (0 until asked), and whether the thread is inside the
// manager's own use of the C library, whose allocations then pass untracked.
constinit thread_local std::uintptr_t stackHigh = 0;
constinit thread_local bool busy = false;
constinit thread_local bool reportingError = false;
constinit thread_local int shardOfThread = -1;

std::uint16_t ThreadShard() {
    if (shardOfThread < 0) {
        shardOfThread = static_cast<int>(nextShard.fetch_add(1) % kShardCount);
    }
    return static_cast<std::uint16_t>(shardOfThread);
}

void LockAll() {
    for (Shard& shard : shards) {
        shard.Lock();
    }
}

void UnlockAll() {
    for (Shard& shard : shards) {
        shard.Unlock();
    }
}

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

// The header of a block that this manager handed out, or null. Reads only the 16 bytes before
// the pointer, safely when they lie on another page.
BlockHeader* TrackedHeader(void* pointer) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    if (address % kNaturalAlignment != 0 || address < sizeof(BlockHeader)) {
        return nullptr;
    }
    struct {
        std::uintptr_t check;
        std::uint32_t spare;
        std::uint32_t mark;
    } tail;
    static_assert(sizeof tail == 16);
    const std::uintptr_t start = address - sizeof tail;
    if (address % kPageSize != 0) {
        std::memcpy(&tail, reinterpret_cast<const void*>(start), sizeof tail);
    } else {
        iovec local{&tail, sizeof tail};
        iovec remote{reinterpret_cast<void*>(start), sizeof tail};
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != sizeof tail) {
            return nullptr;
        }
    }
    BlockHeader* header = HeaderOf(pointer);
    if (tail.mark != kBlockMark ||
        tail.check != (reinterpret_cast<std::uintptr_t>(header) ^ kCheckSalt)) {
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
    const std::size_t offset = alignment <= kNaturalAlignment
                                   ? sizeof(BlockHeader)
                                   : (sizeof(BlockHeader) + alignment - 1) / alignment * alignment;
    if (size > SIZE_MAX - offset - kTrailerSize) {
        errno = ENOMEM;
        return nullptr;
    }
    void* origin = Untracked(offset + size + kTrailerSize, alignment);
    if (origin == nullptr) {
        return nullptr;
    }
    char* user = static_cast<char*>(origin) + offset;
    BlockHeader* header = HeaderOf(user);
    header->size = size;
    header->state = kBlockLive;
    header->objectMark = object ? 1 : 0;
    header->shard = ThreadShard();
    WalkFrames(frame, header->stack);
    header->origin = origin;
    header->check = reinterpret_cast<std::uintptr_t>(header) ^ kCheckSalt;
    header->spare2 = 0;
    header->mark = kBlockMark;
    std::memcpy(user + size, &kBlockMark, kTrailerSize);
    Shard& shard = shards[header->shard];
    shard.Lock();
    header->order = ++shard.allocations;
    shard.live.Append(header);
    shard.Unlock();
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
    Shard& shard = shards[header->shard % kShardCount];
    shard.Lock();
    if (header->state == kBlockReleased) {
        shard.Unlock();
        // Handing it to glibc again would corrupt its heap: the block stays where it is.
        Report(capture::MemoryError::kMultiFree, frame);
        return;
    }
    std::uint32_t trailer;
    std::memcpy(&trailer, static_cast<char*>(pointer) + header->size, kTrailerSize);
    shard.live.Remove(header);
    header->state = kBlockReleased;
    void* evicted = nullptr;
    if (header->size <= kQuarantineBytes) {
        shard.quarantine.Append(header);
        if (shard.quarantine.bytes > kQuarantineBytes ||
            shard.quarantine.count > kQuarantineBlocks) {
            BlockHeader* oldest = shard.quarantine.head;
            shard.quarantine.Remove(oldest);
            evicted = oldest->origin;
        }
    } else {
        evicted = header->origin;
    }
    shard.Unlock();
    __libc_free(evicted);
    if (trailer != kBlockMark) {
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

// A child of fork gets the locks free and the lists as the forking thread saw them.
void BeforeFork() {
    LockAll();
}
void AfterFork() {
    UnlockAll();
}

// Runs from the program's pre-initialisation array: before every library's and the program's
// constructors, so that their allocations are tracked too.
void StartLeakManager(int, char**, char**) {
    const std::uint8_t stored = ReadLeakTrackingFlags();
    if ((stored & kLeakTrackingOn) == 0) {
        return;
    }
    pthread_atfork(BeforeFork, AfterFork, AfterFork);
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
    LockAll();
    std::vector<BlockHeader*> blocks;
    for (Shard& shard : shards) {
        for (BlockHeader* block = shard.live.head; block != nullptr; block = block->next) {
            if (block->state == kBlockLive) {
                blocks.push_back(block);
            }
        }
    }
    // Each thread's blocks in the order it allocated them; the threads' shards interleaved.
    std::stable_sort(blocks.begin(), blocks.end(), [](const BlockHeader* a, const BlockHeader* b) {
        return a->order < b->order;
    });
    visit(blocks, context);
    UnlockAll();
}

void LeaveOutLiveBlocks() {
    for (Shard& shard : shards) {
        shard.Lock();
        for (BlockHeader* block = shard.live.head; block != nullptr; block = block->next) {
            block->state = kBlockRemoved;
        }
        shard.Unlock();
    }
}

void ReleaseLiveBlocks(bool (*chosen)(const BlockHeader& block)) {
    for (Shard& shard : shards) {
        shard.Lock();
        for (BlockHeader* block = shard.live.head; block != nullptr;) {
            BlockHeader* next = block->next;
            if (block->state == kBlockLive && chosen(*block)) {
                shard.live.Remove(block);
                block->state = kBlockReleased;
                __libc_free(block->origin);
            }
            block = next;
        }
        shard.Unlock();
    }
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
