// A program that carries the reporter with leak tracking on and misuses its heap in the way its
// first argument names, for the leak manager's whole-program tests (leak_report_test.cpp). The
// same source is built with -fsanitize=leak (without the reporter) to compare the leak sites.
//
//   leaks        blocks never released: 3 x 24 bytes from one call, 2 objects from one
//                new-expression, 1 array, 1 zeroed block; and blocks that are released
//   one-site     only the 3 x 24 bytes from one call
//   overrun      one byte written past a block, then the block released
//   double-free  a block released twice
//   foreign-free a pointer into the stack released
//   edges        sizes 0 and SIZE_MAX, overflowing calloc, free(nullptr), realloc and aligned
//                forms; nothing leaks
//   threads      4 threads allocating, resizing and releasing for 2 seconds, also blocks of
//                one another; every block keeps its bytes and nothing leaks
//   ended-threads  a thread leaks 3 x 24 bytes from one call and ends; a later thread, whose
//                blocks the main thread also releases, leaks 1 array and ends

#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

// Keeps the compiler from dropping the allocations: the pointer is stored, then forgotten.
void* volatile sink = nullptr;

struct Order {
    char code[40];
    long quantity;
};

[[gnu::noinline]] void LeakPrescriptions() {
    for (int i = 0; i < 3; ++i) {
        sink = malloc(24);  // LEAK prescriptions
    }
    sink = nullptr;
}

[[gnu::noinline]] void LeakOrders() {
    for (int i = 0; i < 2; ++i) {
        sink = new Order{};  // LEAK orders
    }
    sink = nullptr;
}

[[gnu::noinline]] void LeakLabel() {
    sink = new char[100];  // LEAK label
    sink = nullptr;
}

[[gnu::noinline]] void LeakTotals() {
    sink = calloc(7, 8);  // LEAK totals
    sink = nullptr;
}

[[gnu::noinline]] void UseAndRelease() {
    void* block = malloc(64);
    std::string text(200, 'x');
    auto* order = new Order{};
    sink = block;
    free(block);
    delete order;
    sink = nullptr;
}

[[gnu::noinline]] void OverrunLabel() {
    auto* label = static_cast<volatile char*>(malloc(10));
    for (int i = 0; i <= 10; ++i) {
        label[i] = 'x';  // one byte too many
    }
    free(const_cast<char*>(label));  // FAULT overrun
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void ReleaseTwice() {
    void* volatile block = malloc(16);
    free(block);
    free(block);  // FAULT double-free
    asm volatile("" ::: "memory");
}

// A pointer that no allocator gave out: glibc, to which the manager passes what is not its own,
// ends the program, and the reporter reports that.
[[gnu::noinline]] void FreeForeign() {
    long local[4] = {};
    sink = local;
    free(static_cast<long*>(sink) + 2);  // FAULT foreign
    asm volatile("" ::: "memory");
}

bool Edges() {
    bool ok = true;
    // A block of glibc's own, which the manager never gave out.
    free(__libc_malloc(40));
    void* empty = malloc(0);
    ok &= empty != nullptr;
    free(empty);
    ok &= malloc(SIZE_MAX) == nullptr;
    ok &= malloc(SIZE_MAX - 100) == nullptr;
    ok &= calloc(SIZE_MAX / 2, 3) == nullptr;
    free(nullptr);
    auto* grown = static_cast<char*>(realloc(nullptr, 10));
    std::memcpy(grown, "abcdefghi", 10);
    grown = static_cast<char*>(realloc(grown, 5000));
    ok &= std::strcmp(grown, "abcdefghi") == 0;
    grown = static_cast<char*>(realloc(grown, 4));
    ok &= std::memcmp(grown, "abcd", 4) == 0;
    ok &= malloc_usable_size(grown) >= 4;
    free(grown);
    void* aligned = nullptr;
    ok &=
        posix_memalign(&aligned, 256, 100) == 0 && reinterpret_cast<uintptr_t>(aligned) % 256 == 0;
    free(aligned);
    ok &= posix_memalign(&aligned, 3, 100) != 0;
    void* page = aligned_alloc(4096, 10);
    ok &= reinterpret_cast<uintptr_t>(page) % 4096 == 0;
    free(page);
    auto* wide = new (std::align_val_t{64}) double[3];
    ok &= reinterpret_cast<uintptr_t>(wide) % 64 == 0;
    operator delete[](wide, std::align_val_t{64});
    void* nothing = operator new(SIZE_MAX - 8, std::nothrow);
    ok &= nothing == nullptr;
    try {
        sink = operator new(SIZE_MAX - 8);
        ok = false;
    } catch (const std::bad_alloc&) {
    }
    return ok;
}

// Blocks that one thread allocates and another releases.
std::mutex handOverLock;
std::vector<unsigned char*> handedOver;
std::atomic<bool> corrupted = false;

// A block of `size` bytes filled with a pattern of its own: its first byte gives the pattern.
unsigned char* Filled(std::size_t size, unsigned char pattern) {
    auto* block = static_cast<unsigned char*>(malloc(size + 1));
    std::memset(block, pattern, size + 1);
    return block;
}

void CheckAndFree(unsigned char* block, std::size_t size) {
    for (std::size_t i = 1; i <= size; ++i) {
        if (block[i] != block[0]) {
            corrupted = true;
        }
    }
    free(block);
}

void Churn(unsigned seed) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<std::pair<unsigned char*, std::size_t>> held;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 100; ++i) {
            seed = seed * 1103515245 + 12345;
            // Mostly small blocks, which fill the quarantine by number, and now and then one
            // large enough that it fills the quarantine by bytes.
            const std::size_t size =
                (seed >> 4) % 16 == 0 ? (seed >> 8) % 40000 : (seed >> 8) % 300;
            const auto pattern = static_cast<unsigned char>(seed >> 16);
            switch (seed % 5) {
                case 0:
                    if (!held.empty()) {
                        auto& [block, old] = held.back();
                        block = static_cast<unsigned char*>(realloc(block, size + 1));
                        std::memset(block, block[0], size + 1);
                        old = size;
                    }
                    break;
                case 1: {
                    std::lock_guard guard(handOverLock);
                    if (!handedOver.empty()) {
                        CheckAndFree(handedOver.back(), 7);
                        handedOver.pop_back();
                    }
                    handedOver.push_back(Filled(7, pattern));
                    break;
                }
                case 2:
                    delete new std::string(size, 'y');
                    break;
                default:
                    held.emplace_back(Filled(size, pattern), size);
            }
        }
        while (held.size() > 50) {
            CheckAndFree(held.back().first, held.back().second);
            held.pop_back();
        }
    }
    for (auto& [block, size] : held) {
        CheckAndFree(block, size);
    }
}

// Threads that leak and end before the report: the second starts after the first has ended, and
// the main thread releases blocks of it while it runs.
void LeakFromEndedThreads() {
    std::thread(LeakPrescriptions).join();
    std::atomic<void*> handed = nullptr;
    std::atomic<bool> released = false;
    std::thread second([&] {
        for (int i = 0; i < 3; ++i) {
            released = false;
            handed = malloc(48);
            while (!released) {
                std::this_thread::yield();
            }
        }
        UseAndRelease();
        LeakLabel();
    });
    for (int i = 0; i < 3; ++i) {
        void* block = nullptr;
        while ((block = handed.exchange(nullptr)) == nullptr) {
            std::this_thread::yield();
        }
        free(block);
        released = true;
    }
    second.join();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "leaks") {
        LeakPrescriptions();
        LeakOrders();
        LeakLabel();
        LeakTotals();
        UseAndRelease();
    } else if (scenario == "ended-threads") {
        LeakFromEndedThreads();
    } else if (scenario == "one-site") {
        LeakPrescriptions();
    } else if (scenario == "overrun") {
        OverrunLabel();
    } else if (scenario == "double-free") {
        ReleaseTwice();
    } else if (scenario == "foreign-free") {
        FreeForeign();
    } else if (scenario == "edges") {
        if (!Edges()) {
            std::printf("edges failed\n");
            return 2;
        }
    } else if (scenario == "threads") {
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < 4; ++i) {
            threads.emplace_back(Churn, i + 1);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (unsigned char* block : handedOver) {
            CheckAndFree(block, 7);
        }
        if (corrupted) {
            std::printf("blocks corrupted\n");
            return 3;
        }
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    std::printf("done\n");
    return 0;
}
