// A program that carries the reporter and fails, for the whole-program delivery tests:
// `fail_and_report [Option=value...] main|worker|segv`.
//
// Option=value lines change the reporter's options for this run (the lines of rdopts), so that
// a test can point the delivery at the servers it started. WHAT is one of:
//   main    an exception that nothing catches, in the main thread: the program ends with 1
//   worker  an exception escapes a worker thread; the program says "main goes on" and ends
//           with 0
//   segv    a worker thread writes through a null pointer; the program ends after the report
// The delivery's events are written on standard output as they reach the program. With
// FAIL_AND_REPORT_ATTACH naming a file, a listener of the public header attaches that file to
// the delivered report.

#include <rudevudid/rudevudid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "reporter/handling/pipeline/listeners.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/option_arguments.h"

using namespace rudevudid::capture;

namespace {

TRudevuDidListener listener;

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Listen() {
    listener.OnExceptionActionNotify = [](TRurudoExceptionRecord&, ExceptionAction action,
                                          bool& execute) {
        if (action >= kActionBeforeMail && action <= kActionAfterWeb) {
            Say("action " + std::to_string(action) + " " + (execute ? "true" : "false"));
        }
    };
    RegisterRudevuDidListener(&listener);
}

void AttachTheNamedFile() {
    if (const char* file = std::getenv("FAIL_AND_REPORT_ATTACH")) {
        static const rudevudid::Listener attacher({
            .attachedFilesRequest = [path = std::string(file)](
                                        const RudevuDidExceptionRecord&,
                                        rudevudid::AttachedFiles& files) { files.Add(path); },
        });
    }
}

[[gnu::noinline]] void PrintLabel() {
    throw std::runtime_error("Label printer jammed");
}

// The fault must reach the processor, also in the sanitizer build.
int* volatile nowhere = nullptr;
[[gnu::noinline, gnu::no_sanitize("undefined")]] void WriteNowhere() {
    *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
    Listen();
    AttachTheNamedFile();
    const std::string what =
        rudevudid::testing::ApplyOptionArguments(argc, argv, "fail_and_report");
    if (what == "main") {
        PrintLabel();
    }
    if (what == "worker") {
        std::thread(PrintLabel).join();
        Say("main goes on");
        return 0;
    }
    if (what == "segv") {
        std::thread(WriteNowhere).join();
        Say("main goes on");
        return 0;
    }
    std::fputs("usage: fail_and_report [Option=value...] main|worker|segv\n", stderr);
    return 2;
}
