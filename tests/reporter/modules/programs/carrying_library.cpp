// A shared library that carries the reporter with options of its own: it throws or faults on
// request, and its listener tells on standard error which events it received (with
// MODULES_LIBRARY_PASS_ON=1 it clears the handle flag, passing the exception on).

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "reporter/capture/pipeline/listeners.h"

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

[[gnu::noinline]] void ThrowInLibrary() {
    throw std::runtime_error("thrown in the library");
}

}  // namespace

extern "C" void carrying_library_throw() {
    ThrowInLibrary();
}

extern "C" void carrying_library_fault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
