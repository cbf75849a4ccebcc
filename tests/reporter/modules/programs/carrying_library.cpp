// A shared library that carries the reporter with options of its own: it throws, faults, hands
// a caught exception to ExceptionManager or reports one through the public header on request,
// and its listener tells on standard error which events it received (with
// MODULES_LIBRARY_PASS_ON=1 it clears the handle flag, passing the exception on).

#include <rudevudid/rudevudid.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/shared_options_block.h"
#include "reporter/handling/pipeline/listeners.h"
#include "reporter/live/exception_manager.h"

namespace {

using rudevudid::capture::ExceptionAction;
using rudevudid::capture::TRudevuDidListener;
using rudevudid::capture::TRurudoExceptionRecord;

struct LibraryListener {
    TRudevuDidListener listener;

    LibraryListener() {
        listener.OnExceptionNotify = [](TRurudoExceptionRecord& record, bool& handle) {
            std::fprintf(stderr, "library listener: ExceptionNotify %s: %s\n",
                         record.raisedObject->typeName.c_str(),
                         record.raisedObject->message.c_str());
            const char* passOn = std::getenv("MODULES_LIBRARY_PASS_ON");
            if (passOn != nullptr && std::string(passOn) == "1") {
                handle = false;
            }
        };
        listener.OnExceptionActionNotify = [](TRurudoExceptionRecord&, ExceptionAction action,
                                              bool&) {
            std::fprintf(stderr, "library listener: action %d\n", static_cast<int>(action));
        };
        listener.OnCustomDataRequest = [](TRurudoExceptionRecord&,
                                          std::vector<std::string>& lines) {
            lines.push_back("Library=carrying_library");
        };
        rudevudid::capture::RegisterRudevuDidListener(&listener);
    }
    ~LibraryListener() { rudevudid::capture::UnregisterRudevuDidListener(&listener); }
};

LibraryListener libraryListener;

[[gnu::noinline]] void ThrowInLibrary(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace

extern "C" void carrying_library_throw() {
    ThrowInLibrary("thrown in the library");
}

// As an application's central handler does with what it caught: hands it to the reporter.
extern "C" void carrying_library_manager() {
    try {
        ThrowInLibrary("handed to the exception manager");
    } catch (...) {
        std::fprintf(stderr, "library: ExceptionManager answered %d\n",
                     ExceptionManager(nullptr, nullptr, 1, nullptr));
    }
}

// The same through the public header: the exception being handled, and one the library names.
extern "C" void carrying_library_header() {
    try {
        ThrowInLibrary("reported through the header");
    } catch (...) {
        std::fprintf(stderr, "library: the header answered %d\n",
                     rudevudid_report_current_exception());
    }
}

extern "C" void carrying_library_named() {
    std::fprintf(stderr, "library: the header answered %d\n",
                 rudevudid_report_exception("ELabelStock", "named in the library"));
}

// Changes one of the library's options at run time, which publishes them in a shared block of
// its own, tells where that block is, then throws.
extern "C" void carrying_library_publish() {
    auto& options = rudevudid::capture::CurrentRudevuDidOptions();
    options.SetRepeatCount(options.RepeatCount());
    const std::string block = "/dev/shm" + rudevudid::capture::SharedOptionsBlockName(
                                               static_cast<std::uint32_t>(getpid()),
                                               rudevudid::capture::TheRunningModule().handle);
    std::printf("library block: %s %s\n", block.c_str(),
                std::filesystem::exists(block) ? "present" : "missing");
    std::fflush(stdout);
    ThrowInLibrary("thrown after publishing");
}

extern "C" void carrying_library_fault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
