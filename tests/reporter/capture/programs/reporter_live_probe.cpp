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
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/file_places.h"
#include "reporter/handling/pipeline/listeners.h"
#include "reporter/handling/pipeline/reporter_lifecycle.h"
#include "reporter/hooks/import_redirect.h"
#include "reporter/hooks/routine_hook.h"
#include "reporter/hooks/virtual_method_hook.h"
#include "reporter/live/exception_manager.h"

// clang-format off
// A routine whose first instructions a hook can move: 2 and 4 bytes.
asm(R"(
    .text
    .p2align 4
    .globl probe_add_sixteen
    .type probe_add_sixteen, @function
probe_add_sixteen:
    mov %edi, %eax
    add $16, %rax
    ret
    .size probe_add_sixteen, .-probe_add_sixteen
)");
// clang-format on

extern "C" int probe_add_sixteen(int value);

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
    pthread_setname_np(pthread_self(), "paper-feeder");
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

// Other threads read the environment while exceptions are handled. The handling's variables
// reach the texts that refer to them without the environment changing under those threads.
int VariablesBesideReaders() {
    constexpr int kProbeText = 3;
    CurrentRudevuDidOptions().SetRepeatAction(0);  // twenty failures in a row end nothing
    CurrentRudevuDidOptions().SetText(
        kProbeText,
        "%_ExceptMsg%%_LineBreak%|%_MainModuleName%|%_MainModuleVer%|%_ExceptModuleVer%|");
    std::atomic<bool> stop = false;
    std::atomic<bool> published = false;
    char** const environment = environ;
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                std::size_t length = 0;
                for (char** variable = environ; *variable != nullptr; ++variable) {
                    length += std::strlen(*variable);
                }
                asm volatile("" ::"r"(length));
                if (std::getenv("_BugReport") != nullptr) {
                    published = true;
                }
            }
        });
    }
    listener.OnExceptionNotify = [](TRurudoExceptionRecord& record, bool&) {
        std::printf("text %s\n", record.options->GetText(kProbeText).c_str());
    };
    RegisterRudevuDidListener(&listener);
    for (int i = 1; i <= 20; ++i) {
        try {
            PrintOrder(("Reader " + std::to_string(i)).c_str());
        } catch (...) {
            ExceptionManager(nullptr, nullptr, 1, nullptr);
        }
    }
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    const bool untouched =
        environ == environment && !published && std::getenv("_ExceptMsg") == nullptr;
    std::printf("environment %s\n", untouched ? "untouched" : "changed");
    return 0;
}

struct Shape {
    virtual ~Shape() = default;
    [[gnu::noinline]] virtual int Corners() const { return 4; }
};

// A second class keeps the compiler from calling Shape::Corners directly.
struct Triangle : Shape {
    int Corners() const override { return 3; }
};
volatile bool triangle = false;

int ReplacedCorners(const Shape*) {
    return 99;
}

int ReplacedAddSixteen(int) {
    return -1;
}

pid_t ReplacedProcessId() {
    return 4242;
}

// Which of the program's calls reach the replacements: the routine, the virtual method and the
// imported function, each "hooked" or "original".
std::string HookState() {
    Shape shape;
    Triangle other;
    const Shape* object = triangle ? &other : &shape;
    const auto state = [](bool replaced) { return replaced ? "hooked" : "original"; };
    return std::string("routine ") + state(probe_add_sixteen(1) == -1) + ", method " +
           state(object->Corners() == 99) + ", import " + state(getpid() == 4242);
}

// Hooks placed through the reporter are taken back by its shutdown.
int HooksAtShutdown() {
    Shape shape;
    const void* original = nullptr;
    const bool placed =
        HookRoutine(reinterpret_cast<const void*>(&probe_add_sixteen),
                    reinterpret_cast<const void*>(&ReplacedAddSixteen),
                    "probe_add_sixteen") != nullptr &&
        HookedMethods().Hook(VirtualMethodTable(&shape), 2,
                             reinterpret_cast<const void*>(&ReplacedCorners)) != nullptr &&
        RedirectImport({FileNamePart(TheRunningModule().fileName)}, "libc.so.6", "getpid",
                       reinterpret_cast<const void*>(&ReplacedProcessId), &original);
    std::printf("placed %s: %s\n", placed ? "yes" : "no", HookState().c_str());
    StopReporter();
    std::printf("after shutdown: %s\n", HookState().c_str());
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
        {"hooks-at-shutdown", HooksAtShutdown},
        {"variables-beside-readers", VariablesBesideReaders},
    };
    const auto scenario = argc > 1 ? scenarios.find(argv[1]) : scenarios.end();
    if (scenario == scenarios.end()) {
        std::fprintf(stderr, "usage: reporter_live_probe SCENARIO\n");
        return 2;
    }
    return scenario->second();
}
