// Small failures that once went wrong in programs carrying the reporter, one per scenario. The
// program prints what the test needs to judge the report (addresses, its scheduling) on
// standard output before it fails.

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "reporter/capture/current_stack.h"

extern "C" void ThrowThroughTheGot();

namespace {

// The 6-byte call of __cxa_throw in ThrowThroughTheGot: FF 15 and the displacement of the GOT
// slot that holds __cxa_throw.
std::uintptr_t GotCallOfThrow() {
    const auto* code = reinterpret_cast<const std::uint8_t*>(&ThrowThroughTheGot);
    void* const target = dlsym(RTLD_DEFAULT, "__cxa_throw");
    for (int i = 0; i < 256; ++i) {
        if (code[i] != 0xFF || code[i + 1] != 0x15) {
            continue;
        }
        std::int32_t displacement;
        std::memcpy(&displacement, code + i + 2, sizeof displacement);
        void* slotValue;
        std::memcpy(&slotValue, code + i + 6 + displacement, sizeof slotValue);
        if (slotValue == target) {
            return reinterpret_cast<std::uintptr_t>(code + i);
        }
    }
    return 0;
}

int ThrowThroughGot() {
    std::printf("call=%016llX\n", static_cast<unsigned long long>(GotCallOfThrow()));
    std::fflush(stdout);
    ThrowThroughTheGot();
    return 0;
}

// The write that overflows lands exactly at the stack pointer, moved into the thread's guard
// area (as a large local array's first store does).
void* WriteAtTheStackPointerInTheGuard(void*) {
    const std::uintptr_t inGuard = rudevudid::capture::CurrentStackBounds().low - 64;
    asm volatile("mov %0, %%rsp\n\tmovq $0, (%%rsp)" : : "r"(inGuard) : "memory");
    return nullptr;
}

int OverflowAtTheStackPointer() {
    pthread_t thread;
    pthread_create(&thread, nullptr, WriteAtTheStackPointerInTheGuard, nullptr);
    pthread_join(thread, nullptr);
    return 0;
}

[[gnu::noinline]] int Recurse(int depth) {
    if (depth < 0) {
        return 0;
    }
    volatile char buffer[512];
    buffer[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + buffer[0];
}

void* RecurseWithoutEnd(void*) {
    std::printf("%d\n", Recurse(0));
    return nullptr;
}

int OverflowInTheMainThread() {
    return RecurseWithoutEnd(nullptr) != nullptr;
}

int OverflowByRecursion() {
    pthread_t thread;
    pthread_create(&thread, nullptr, RecurseWithoutEnd, nullptr);
    pthread_join(thread, nullptr);
    return 0;
}

volatile int* volatile nowhere = nullptr;

[[gnu::noinline, gnu::no_sanitize("undefined")]] void TouchNothing() {
    *nowhere = 1;
}

// A thread started through the reporter's thread wrapper faults.
int FaultInWorker() {
    std::thread(TouchNothing).join();
    return 0;
}

// A child of fork that faults: its report must come at once, and the parent sees it end.
int FaultInForkedChild() {
    const pid_t child = fork();
    if (child == 0) {
        TouchNothing();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("child=%s %d\n", WIFEXITED(status) ? "exit" : "signal",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return 0;
}

// Waits for a signal that ends it, after saying that it is ready.
int WaitForSignal() {
    std::printf("ready %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

// Prints the scheduling it runs with and its process group, then fails (or, restarted, ends).
int ScheduleThenFail() {
    sched_param parameter{};
    const int policy = sched_getscheduler(0);
    sched_getparam(0, &parameter);
    std::printf("policy=%d priority=%d nice=%d pgid=%d restarts=%s\n", policy,
                parameter.sched_priority, getpriority(PRIO_PROCESS, 0), static_cast<int>(getpgrp()),
                std::getenv("_RudevuDidRestarts") ? std::getenv("_RudevuDidRestarts") : "0");
    std::fflush(stdout);
    if (std::getenv("_RudevuDidRestarts") != nullptr) {
        return 0;
    }
    TouchNothing();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, std::function<int()>> scenarios = {
        {"throw-got", ThrowThroughGot},     {"overflow-at-sp", OverflowAtTheStackPointer},
        {"overflow", OverflowByRecursion},  {"overflow-main", OverflowInTheMainThread},
        {"fork-fault", FaultInForkedChild}, {"worker-fault", FaultInWorker},
        {"wait-signal", WaitForSignal},     {"schedule-fail", ScheduleThenFail},
    };
    const auto scenario = argc > 1 ? scenarios.find(argv[1]) : scenarios.end();
    if (scenario == scenarios.end()) {
        std::fprintf(stderr, "usage: crash_battery_probe SCENARIO\n");
        return 2;
    }
    return scenario->second();
}
