// Loads the library named by its first argument with dlopen and calls its function named by the
// second ("throw", "fault" or "manager"); "-" for a library that the program links, loaded before
// it. Before the call it writes to standard output how many threads the process gained by the
// loading, and in which module the SIGSEGV handler lies. With the reporter linked in
// (rudevudid_link) its own listener tells on standard error what it received.

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#ifdef CARRIES_REPORTER
#include "reporter/capture/pipeline/listeners.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIBRARY throw|fault|manager|publish\n", argv[0]);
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
    function();
    return 0;
}
