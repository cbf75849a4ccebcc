#pragma once

#include <cstdint>
#include <string>

namespace rudevudid::capture {

// Where the report of an exception is shown.
enum class OutputChannel { kConsole, kWindow, kWeb };

// The channel for a channel hint (0 automatic, 1 console if the program is a console program,
// 2 web output) in a program with or without a display; web programs do not exist here.
OutputChannel ChooseOutputChannel(std::uint8_t channelHint, bool consoleProgram);

// A program is a console program here when it has no display to show a window on: neither
// DISPLAY nor WAYLAND_DISPLAY is set, or Qt is told to draw off screen.
bool ConsoleProgram();

// The console channel: the report on standard output. False when it could not be written.
bool WriteReportToConsole(const std::string& report);

}  // namespace rudevudid::capture
