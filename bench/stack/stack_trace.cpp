// One trace of a 100 KB stack (resolved entries, module records cached as in a running
// reporter) against a memcpy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "reporter/capture/stack/address_resolver.h"
#include "reporter/capture/stack/stack_tracer.h"

namespace {

using namespace rudevudid::capture;

[[gnu::noinline]] std::uintptr_t ReturnAddress() {
    return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

// A stack as the scanner meets it: mostly data, small numbers and pointers, with return
// addresses of this program here and there.
std::vector<std::uintptr_t> MakeStack() {
    std::vector<std::uintptr_t> stack(kStackScanLimit / sizeof(std::uintptr_t));
    std::mt19937_64 random(5);
    std::vector<std::uintptr_t> returns;
    for (int i = 0; i < 8; ++i) {
        returns.push_back(ReturnAddress());
        returns.push_back(reinterpret_cast<std::uintptr_t>(&ReturnAddress) + i * 16);
    }
    for (std::uintptr_t& slot : stack) {
        switch (random() % 8) {
            case 0:
                slot = returns[random() % returns.size()];
                break;
            case 1:
            case 2:
                slot = reinterpret_cast<std::uintptr_t>(stack.data()) + random() % 4096;
                break;
            case 3:
                slot = random();
                break;
            default:
                slot = random() % 1000;
        }
    }
    return stack;
}

void TraceStack100K(benchmark::State& state) {
    std::vector<std::uintptr_t> stack = MakeStack();
    ProcessMemory memory;
    ModuleRegistry modules(memory, nullptr);
    ProcessAddressResolver resolver(modules);
    TraceRequest request;
    request.stackPosition = reinterpret_cast<std::uintptr_t>(stack.data());
    request.stackTop = request.stackPosition + stack.size() * sizeof(std::uintptr_t);
    for (auto _ : state) {
        memory.Refresh();
        TRurudoStackList list;
        TraceStack(list, request, memory, resolver);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(TraceStack100K)->Unit(benchmark::kMicrosecond);

void Memcpy100K(benchmark::State& state) {
    std::vector<std::uintptr_t> stack = MakeStack();
    std::vector<std::uintptr_t> copy(stack.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), stack.data(), stack.size() * sizeof(std::uintptr_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Memcpy100K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
