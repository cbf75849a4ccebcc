// A program that carries the reporter and fails in the way its first argument names, for the
// whole-program tests of the reporter's entry points and handling (reporter_live_test.cpp).

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "reporter/capture/options/module_options.h"
#include "reporter/capture/pipeline/listeners.h"
#include "reporter/live/exception_manager.h"

using namespace rudevudid::capture;

namespace {

volatile int zero = 0;
int* volatile nowhere = nullptr;

// Kept apart so that the call stacks name them.
[[gnu::noinline]] void FeedPaper(const char* what) {
    throw std::runtime_error(what);
}
[[gnu::noinline]] void PrintOrder(const char* what) {
    FeedPaper(what);
    asm volatile("" ::: "memory");
}

// The faults must reach the processor, also in the sanitizer build.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void TouchNothing() {
    *nowhere = 1;
}

volatile int quotient = 0;
[[gnu::noinline, gnu::no_sanitize("undefined")]] void Divide() {
    quotient = 100 / zero;
}

TRudevuDidListener listener;

int UncaughtInMain() {
    PrintOrder("Printer on fire");
    return 0;
}

// A noexcept function that lets an exception out: the runtime terminates after unwinding to it.
[[gnu::noinline]] void PrintWithoutFailing() noexcept {
    PrintOrder("Broken promise");
    asm volatile("" ::: "memory");
}

int LeavesNoexcept() {
    PrintWithoutFailing();
    return 0;
}

std::atomic<bool> waiting = false;

[[gnu::noinline]] void WaitForever() {
    waiting = true;
    for (;;) {
        pause();
    }
}

// Another thread runs while the main thread fails: the report shows where it stands.
int UncaughtBesideAWorker() {
    std::thread(WaitForever).detach();
    while (!waiting) {
        std::this_thread::yield();
    }
    PrintOrder("Failed beside a worker");
    return 0;
}

int UncaughtInThread() {
    std::thread worker([] { PrintOrder("Worker lost its paper"); });
    worker.join();
    std::printf("main goes on\n");
    return 0;
}

int Caught() {
    try {
        PrintOrder("Caught at once");
    } catch (const std::exception& error) {
        std::printf("caught: %s\n", error.what());
    }
    return 0;
}

int CaughtAndReported() {
    CurrentRudevuDidOptions().SetBehaviourFlags(CurrentRudevuDidOptions().BehaviourFlags() |
                                                0x0100);
    try {
        PrintOrder("Caught and reported");
    } catch (const std::exception& error) {
        std::printf("caught: %s\n", error.what());
    }
    std::printf("after handler\n");
    return 0;
}

int FaultInWorker(void (*fault)()) {
    CurrentRudevuDidOptions().SetTerminateOperation(1);
    std::thread worker(fault);
    worker.join();
    std::printf("never here\n");
    return 0;
}

// A listener that fails, and an exception raised in a handler of another one.
int Nested() {
    listener.OnExceptionNotify = [](TRurudoExceptionRecord&, bool&) {
        throw std::runtime_error("listener failed");
    };
    RegisterRudevuDidListener(&listener);
    try {
        PrintOrder("First failure");
    } catch (const std::exception&) {
        throw std::logic_error("Second failure");
    }
    return 0;
}

int Cancelled() {
    listener.OnExceptionNotify = [](TRurudoExceptionRecord&, bool& handle) { handle = false; };
    RegisterRudevuDidListener(&listener);
    PrintOrder("Nobody reports me");
    return 0;
}

// Exceptions handed to the reporter by the program's own handler, as an application object does.
int Repeated() {
    CurrentRudevuDidOptions().SetRepeatAction(1);
    CurrentRudevuDidOptions().SetRepeatCount(10);
    CurrentRudevuDidOptions().SetRepeatMinutes(1);
    for (int i = 1; i <= 20; ++i) {
        try {
            PrintOrder("Again and again");
        } catch (...) {
            ExceptionManager(nullptr, nullptr, 1, nullptr);
        }
        std::printf("handled %d\n", i);
        std::fflush(stdout);
    }
    return 0;
}

int Restarted() {
    if (std::getenv("_RudevuDidRestarts") != nullptr) {
        char folder[4096];
        std::printf("restarted %s in %s\n", std::getenv("_RudevuDidRestarts"),
                    getcwd(folder, sizeof folder));
        return 0;
    }
    CurrentRudevuDidOptions().SetTerminateOperation(2);
    chdir("/");
    TouchNothing();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, std::function<int()>> scenarios = {
        {"uncaught-main", UncaughtInMain},
        {"uncaught-thread", UncaughtInThread},
        {"noexcept", LeavesNoexcept},
        {"beside-worker", UncaughtBesideAWorker},
        {"caught", Caught},
        {"caught-reported", CaughtAndReported},
        {"segv-worker", [] { return FaultInWorker(+[] { TouchNothing(); }); }},
        {"fpe-worker", [] { return FaultInWorker(+[] { Divide(); }); }},
        {"nested", Nested},
        {"cancelled", Cancelled},
        {"repeated", Repeated},
        {"restarted", Restarted},
    };
    const auto scenario = argc > 1 ? scenarios.find(argv[1]) : scenarios.end();
    if (scenario == scenarios.end()) {
        std::fprintf(stderr, "usage: reporter_live_probe SCENARIO\n");
        return 2;
    }
    return scenario->second();
}
