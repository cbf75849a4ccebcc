// Throwing an exception through a number of frames and catching it: built twice, once carrying
// the reporter (which records every throw) and once without; bench/throw_catch.sh compares them.

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

[[gnu::noinline]] int ThrowAtDepth(int depth) {
    if (depth <= 1) {
        throw std::runtime_error("out of paper");
    }
    // Used after the call, so that every level keeps a frame of its own.
    int below = ThrowAtDepth(depth - 1);
    benchmark::DoNotOptimize(below);
    return below + 1;
}

void BM_ThrowCatch(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(ThrowAtDepth(depth));
        } catch (const std::exception& error) {
            benchmark::DoNotOptimize(&error);
        }
    }
}
BENCHMARK(BM_ThrowCatch)->Arg(1)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
