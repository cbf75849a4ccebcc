// A Qt program that carries the reporter with the freeze watchdog on and holds its main thread
// in a busy loop, for the watchdog's whole-program tests (freeze_watchdog_test.cpp).
//
//   frozen_qt_program HANG_MS [TIMEOUT_S] [off|off-on|no-loop]
//
// Once its event loop runs, the program hangs for HANG_MS milliseconds in SpinInPrintQueue, then
// quits. TIMEOUT_S replaces the stored FreezeTimeout; "off" turns FreezeDetection off first,
// "off-on" off and on again; "no-loop" hangs before any Qt application object exists.

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reporter/config/options/module_options.h"

namespace {

volatile unsigned long long spins = 0;

// The hang the report must show: a loop that never returns to the event loop.
[[gnu::noinline]] void SpinInPrintQueue(long milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {  // HANG
        spins = spins + 1;                            // HANG
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frozen_qt_program HANG_MS [TIMEOUT_S] [off|off-on|no-loop]\n");
        return 2;
    }
    const long hang = std::atol(argv[1]);
    const std::string how = argc > 3 ? argv[3] : "";
    auto& options = rudevudid::capture::CurrentRudevuDidOptions();
    if (argc > 2) {
        options.SetFreezeTimeout(std::atoi(argv[2]));
    }
    if (how == "off" || how == "off-on") {
        options.SetFreezeDetection(false);
    }
    if (how == "off-on") {
        options.SetFreezeDetection(true);
    }
    if (how == "no-loop") {
        // Without an application object there is no event loop to probe.
        SpinInPrintQueue(hang);
        std::printf("spun\n");
        return 0;
    }
    QCoreApplication application(argc, argv);
    // Some time in a healthy loop first: the watchdog finds it and gets its answers.
    QTimer::singleShot(600, [hang] {
        SpinInPrintQueue(hang);
        std::printf("spun\n");
        QCoreApplication::quit();
    });
    return application.exec();
}
