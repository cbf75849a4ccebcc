// Loads the library named by its first argument with dlopen and calls its function named by the
// second ("throw", "fault", "manager", "header", "named" or "publish"); "-" for a library that the
// program links, loaded before it. Before the call it writes to standard output how many threads
// the process gained by the loading, and in which module the SIGSEGV handler lies. With the
// reporter linked in (rudevudid_link) its own listener tells on standard error what it received.
// With MODULES_WAIT_FILE set, it then writes its process id and the load addresses of itself and of
// the library ("PID PROGRAM LIBRARY", hexadecimal addresses) into that file and waits for
// SIGUSR1 before the call: a test may do things to the running program first.

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef CARRIES_REPORTER
#include "reporter/handling/pipeline/listeners.h"
#endif

#ifdef LINKED_LIBRARY
// Named here, so that the program links the library (and it loads before the program starts).
extern "C" void carrying_library_throw();
extern "C" void carrying_library_fault();
extern "C" void carrying_library_manager();
[[gnu::used]] void (*const linkedFunctions[])() = {carrying_library_throw, carrying_library_fault,
                                                   carrying_library_manager};
#endif

namespace {

int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

std::string SegvHandlerModule() {
    struct sigaction action {};
    sigaction(SIGSEGV, nullptr, &action);
    Dl_info info{};
    const auto handler = (action.sa_flags & SA_SIGINFO) != 0
                             ? reinterpret_cast<void*>(action.sa_sigaction)
                             : reinterpret_cast<void*>(action.sa_handler);
    if (handler == nullptr || dladdr(handler, &info) == 0 || info.dli_fname == nullptr) {
        return "none";
    }
    return info.dli_fname;
}

void* LoadBase(void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

volatile std::sig_atomic_t goOn = 0;

// Any thread of the process may take the signal (the reporter's own do not block it): the
// handler only raises a flag that the main thread waits for.
void WaitForGoSignal(const char* factsFile, void* library) {
    struct sigaction action {};
    action.sa_handler = [](int) { goOn = 1; };
    sigaction(SIGUSR1, &action, nullptr);
    const std::string written = std::string(factsFile) + ".new";
    if (FILE* facts = std::fopen(written.c_str(), "w")) {
        std::fprintf(facts, "%d %p %p\n", static_cast<int>(getpid()),
                     LoadBase(reinterpret_cast<void*>(&ThreadCount)), LoadBase(library));
        std::fclose(facts);
        std::rename(written.c_str(), factsFile);
    }
    while (goOn == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIBRARY throw|fault|manager|header|named|publish\n",
                     argv[0]);
        return 2;
    }
#ifdef CARRIES_REPORTER
    rudevudid::capture::TRudevuDidListener listener;
    listener.OnExceptionNotify = [](rudevudid::capture::TRurudoExceptionRecord&, bool& handle) {
        std::fprintf(stderr, "program listener: ExceptionNotify handle=%d\n", handle ? 1 : 0);
    };
    rudevudid::capture::RegisterRudevuDidListener(&listener);
#endif
    const int threadsBefore = ThreadCount();
    const std::string file = argv[1];
    void* library = dlopen(file == "-" ? nullptr : file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const std::string name = std::string("carrying_library_") + argv[2];
    auto* function = reinterpret_cast<void (*)()>(dlsym(library, name.c_str()));
    if (function == nullptr) {
        std::fprintf(stderr, "no %s\n", name.c_str());
        return 2;
    }
    std::printf("threads gained: %d\nSIGSEGV handler: %s\nprocess: %d\n",
                ThreadCount() - threadsBefore, SegvHandlerModule().c_str(),
                static_cast<int>(getpid()));
    std::fflush(stdout);
    if (const char* factsFile = std::getenv("MODULES_WAIT_FILE")) {
        WaitForGoSignal(factsFile, reinterpret_cast<void*>(function));
    }
    function();
    return 0;
}
