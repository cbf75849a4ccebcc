#pragma once

#include <cstdint>
#include <string>

namespace rudevudid::capture {

// Where the report of an exception is shown.
enum class OutputChannel { kConsole, kWindow, kWeb };

// The channel for a channel hint (0 automatic, 1 console if the program is a console program,
// 2 web output) in a program with or without a display; hint 0 in a web program (a CGI
// program) gives web output.
OutputChannel ChooseOutputChannel(std::uint8_t channelHint, bool consoleProgram);

// A program is a console program here when it has no display to show a window on: neither
// DISPLAY nor WAYLAND_DISPLAY is set, or Qt is told to draw off screen.
bool ConsoleProgram();

// The console channel, for programs without a display, and the form a dialog falls back to:
// first the text the presentation would have shown (`message`, made printable by
// ConsoleMessageText), then the report. Both go to standard error: standard output belongs to
// the program, and a report there would corrupt whatever the program pipes out. False when it
// could not be written.
bool WriteConsoleForm(const std::string& message, const std::string& report);

// `message` as a line of a terminal: CR LF and lone CRs become line breaks, every other control
// character (escape sequences included) a blank; ends with one line break.
std::string ConsoleMessageText(const std::string& message);

}  // namespace rudevudid::capture
