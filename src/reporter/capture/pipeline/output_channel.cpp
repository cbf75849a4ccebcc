/*
 * Chooses where an exception report is shown and writes the console form of it.
 * ChooseOutputChannel takes the result of ConsoleProgram's display check as its second argument.
 */
#include "reporter/capture/pipeline/output_channel.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace rudevudid::capture {

OutputChannel ChooseOutputChannel(std::uint8_t channelHint, bool consoleProgram) {
    switch (channelHint) {
        case 0:
        case 1:
            // Hints 0 and 1 act alike here: console only without a display, so
            // ChooseOutputChannel(1, false) gives kWindow.
            return consoleProgram ? OutputChannel::kConsole : OutputChannel::kWindow;
        case 2:
            return OutputChannel::kWeb;
        default:
            // Any hint above 2 falls back to a window.
            return OutputChannel::kWindow;
    }
}

bool ConsoleProgram() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
        const std::string_view name(platform);
        if (name == "offscreen" || name == "minimal") {
            return true;
        }
    }
    // An empty variable counts as unset: DISPLAY="" with no WAYLAND_DISPLAY makes a console
    // program.
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

bool WriteReportToConsole(const std::string& report) {
    const bool written = std::fwrite(report.data(), 1, report.size(), stdout) == report.size();
    // The flush runs even after a short write, and both must succeed for true.
    return std::fflush(stdout) == 0 && written;
}

}  // namespace rudevudid::capture
