// A program that carries the reporter and dies of an uncaught exception thrown 30 frames deep:
// bench/throw_to_exit.sh times it from the throw to the end of the process (the report traced,
// resolved, written to standard error and saved in the log) against addr2line resolving the
// same 30 frames.
//
//   bench_throw_to_exit            writes the wall-clock time of the throw (microseconds since
//                                  the epoch) to standard output, then throws
//   bench_throw_to_exit --frames   writes the 30 frames' return addresses as offsets in the
//                                  program file, for addr2line, and ends normally

#include <dlfcn.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kDepth = 30;

// Where each level returns to, filled on the way down when only the addresses are wanted.
std::uintptr_t returns[kDepth + 1];
bool listOnly = false;

[[noreturn, gnu::noinline]] void Fail() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec);
    std::fflush(stdout);
    throw std::runtime_error("paper jam in tray 2");
}

// Each level is a function of its own, as in a real call stack, so that the 30 addresses name
// 30 different functions.
template <int Level>
[[gnu::noinline]] int Descend(int seed) {
    int result = 0;
    if constexpr (Level == 0) {
        if (!listOnly) {
            Fail();
        }
    } else {
        result = Descend<Level - 1>(seed + Level);
    }
    returns[Level] = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    // Used after the call, so that the call is not a tail call and every level keeps its frame.
    asm volatile("" : "+r"(result));
    return result + seed;
}

}  // namespace

int main(int argc, char** argv) {
    listOnly = argc > 1 && std::strcmp(argv[1], "--frames") == 0;
    int result = Descend<kDepth - 1>(argc);
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&main), &info);
    const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    for (int level = 0; level < kDepth; ++level) {
        // The call instruction before the return address is the frame's line.
        std::printf("0x%zx\n", static_cast<std::size_t>(returns[level] - base - 1));
    }
    return result == 0 ? 1 : 0;
}
