// A program that carries the reporter and fails when asked, to see the reporter's dialogs and
// to test them whole: `fail_on_request [Option=value...] WHAT`.
//
// Option=value lines change the reporter's options for this run (the lines of rdopts, e.g.
// DialogKind=3 or "CustomTexts[3]=Oops"). WHAT is one of:
//   worker   an exception escapes a worker thread; the program goes on and says so
//   two      two worker threads fail at the same moment
//   main     an exception that nothing catches, in the main thread
//   segv     a worker thread writes through a null pointer
//   qt       a Qt timer event fails while another timer keeps ticking
// What reaches the pipeline is printed on standard output: the dialog's start and end, the Help
// button's event (which asks to close the dialog) and the decisions after the log is saved.

#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reporter/handling/pipeline/listeners.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/live/exception_manager.h"
#include "reporter/option_arguments.h"

using namespace rudevudid::capture;

namespace {

TRudevuDidListener listener;

long ThreadId() {
    return syscall(SYS_gettid);
}

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The message of the failures; FAIL_MESSAGE replaces it (any bytes).
std::string Message(const char* fallback) {
    const char* message = std::getenv("FAIL_MESSAGE");
    return message != nullptr ? message : fallback;
}

[[gnu::noinline]] void PrintLabel(const std::string& what) {
    throw std::runtime_error(what);
}

void Listen() {
    listener.OnExceptionActionNotify = [](TRurudoExceptionRecord&, ExceptionAction action, bool&) {
        if (action == kActionBeforeDialog) {
            Say("dialog");
        } else if (action == kActionAfterDialog) {
            Say("dialog done");
        } else if (action == kActionBeforeTerminate) {
            Say("terminate event");
        } else if (action == kActionAfterLog) {
            const DialogState& dialog = TheReporter().dialog;
            Say("decided send=" + std::to_string(dialog.choices.SendReport) +
                " screenshot=" + std::to_string(dialog.choices.AttachScreenshot) +
                " copy=" + std::to_string(dialog.choices.CopyToClipboard) +
                " terminate=" + std::to_string(dialog.TerminateRequested) + " email=[" +
                dialog.UserEmail + "] steps=[" + dialog.UserSteps + "]");
        }
    };
    listener.OnCustomButtonClick = [](TRurudoExceptionRecord& record, bool& close) {
        Say(std::string("help in the failing thread: ") +
            (static_cast<long>(record.threadId) == ThreadId() ? "yes" : "no"));
        close = true;
    };
    // FAIL_CUSTOM_BYTES: that many bytes of custom data make the report large.
    if (const char* bytes = std::getenv("FAIL_CUSTOM_BYTES")) {
        listener.OnCustomDataRequest = [size = std::strtoul(bytes, nullptr, 10)](
                                           TRurudoExceptionRecord&,
                                           std::vector<std::string>& lines) {
            lines.push_back("Padding=" + std::string(size, 'x'));
        };
    }
    RegisterRudevuDidListener(&listener);
}

// The fault must reach the processor, also in the sanitizer build.
int* volatile nowhere = nullptr;
[[gnu::noinline, gnu::no_sanitize("undefined")]] void WriteNowhere() {
    *nowhere = 1;
}

int Workers(int count) {
    std::barrier start(count);
    std::vector<std::thread> workers;
    for (int i = 0; i < count; ++i) {
        workers.emplace_back([&start, i] {
            start.arrive_and_wait();
            PrintLabel(Message("Label printer jammed") + " " + std::to_string(i + 1));
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    Say("main goes on");
    return 0;
}

// The application's central handling, as a Qt program hands failures to the reporter.
class Application : public QCoreApplication {
  public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (...) {
            ExceptionManager(nullptr, nullptr, 0, nullptr);
            QTimer::singleShot(200, [] { QCoreApplication::quit(); });
            return false;
        }
    }
};

int QtTimers(int argc, char** argv) {
    Application application(argc, argv);
    // FAIL_TICK_FILE: each tick also adds a line to that file, for whoever watches from outside.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {
        Say("tick");
        if (const char* file = std::getenv("FAIL_TICK_FILE")) {
            if (std::FILE* ticks = std::fopen(file, "a")) {
                std::fputs("tick\n", ticks);
                std::fclose(ticks);
            }
        }
    });
    tick.start(50);
    QTimer::singleShot(300, [] { PrintLabel(Message("Timer failed")); });
    const int status = application.exec();
    Say("main goes on");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("_RudevuDidRestarts") != nullptr && *std::getenv("_RudevuDidRestarts")) {
        Say("restarted");
        return 0;
    }
    Listen();
    const std::string what =
        rudevudid::testing::ApplyOptionArguments(argc, argv, "fail_on_request");
    if (what == "worker") {
        return Workers(1);
    }
    if (what == "two") {
        return Workers(2);
    }
    if (what == "segv") {
        std::thread(WriteNowhere).join();
        Say("main goes on");
        return 0;
    }
    if (what == "main") {
        PrintLabel(Message("Label printer on fire"));
    }
    if (what == "qt") {
        return QtTimers(argc, argv);
    }
    std::fputs("usage: fail_on_request [Option=value...] worker|two|main|segv|qt\n", stderr);
    return 2;
}
