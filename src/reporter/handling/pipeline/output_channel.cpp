/*
 * Chooses where a report goes and writes its console form. ChooseOutputChannel maps a channel hint
 * plus ConsoleProgram's display test to a channel. WriteConsoleForm writes the message, made
 * printable by ConsoleMessageText, followed by the report, all to standard error.
 */
#include "reporter/handling/pipeline/output_channel.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "reporter/handling/web_page/web_program.h"

namespace rudevudid::capture {

OutputChannel ChooseOutputChannel(std::uint8_t channelHint, bool consoleProgram) {
    switch (channelHint) {
        case 0:
            if (IsWebProgram()) {
                return OutputChannel::kWeb;
            }
            // Outside a web program, hint 0 falls through to the hint 1 rule.
            [[fallthrough]];
        case 1:
            return consoleProgram ? OutputChannel::kConsole : OutputChannel::kWindow;
        case 2:
            return OutputChannel::kWeb;
        default:
            // Any hint above 2 gives a window, even in a program without a display.
            return OutputChannel::kWindow;
    }
}

bool ConsoleProgram() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    // An off-screen Qt platform counts as console even when DISPLAY is set.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
        const std::string_view name(platform);
        if (name == "offscreen" || name == "minimal") {
            return true;
        }
    }
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

std::string ConsoleMessageText(const std::string& message) {
    std::string text;
    text.reserve(message.size() + 1);
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        if (c == '\r') {
            // CR LF collapses into a single break: "a\r\nb\rc" becomes "a\nb\nc\n".
            if (i + 1 < message.size() && message[i + 1] == '\n') {
                ++i;
            }
            text += '\n';
        } else if (c == '\n') {
            text += '\n';
        } else {
            // Bytes of 128 and above are kept as they are, so UTF-8 text passes through unchanged.
            text += c < 32 || c == 127 ? ' ' : static_cast<char>(c);
        }
    }
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    return text;
}

bool WriteConsoleForm(const std::string& message, const std::string& report) {
    const std::string line = ConsoleMessageText(message);
    bool written = std::fwrite(line.data(), 1, line.size(), stderr) == line.size();
    // The report is written even when the message line failed; the result is false if either write
    // was short.
    written = std::fwrite(report.data(), 1, report.size(), stderr) == report.size() && written;
    return std::fflush(stderr) == 0 && written;
}

}  // namespace rudevudid::capture
