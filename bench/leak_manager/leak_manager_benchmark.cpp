// A malloc and free pair through the allocator that the program is linked with against glibc's own
// pair, in one process, at 1 and 2 threads. Built three times: with the leak-tracking manager
// (header, allocation stack, list and quarantine), with LeakSanitizer's allocator, and plain for
// heaptrack to run. Run through bench/leak_manager.sh, which prints the ratios.

#include <benchmark/benchmark.h>

#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* pointer);
}

namespace {

constexpr std::size_t kSize = 64;

// Called from a frame of its own, as a program's allocation would be.
[[gnu::noinline]] void* AllocateThroughProgram() {
    return std::malloc(kSize);
}

void BM_GlibcPair(benchmark::State& state) {
    for (auto _ : state) {
        void* block = __libc_malloc(kSize);
        benchmark::DoNotOptimize(block);
        __libc_free(block);
    }
}
BENCHMARK(BM_GlibcPair)->Threads(1)->Threads(2)->UseRealTime();

void BM_ProgramPair(benchmark::State& state) {
    for (auto _ : state) {
        void* block = AllocateThroughProgram();
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_ProgramPair)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
