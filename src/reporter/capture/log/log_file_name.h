#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// `ReportFlags` bit: the log's name carries the computer's name, so that several computers can
// keep their logs in one shared folder.
inline constexpr std::uint32_t kReportFlagComputerNameInLog = 0x08;

// The reporter's own data folder: "$XDG_DATA_HOME/RudevuDid", where XDG_DATA_HOME falls back to
// "$HOME/.local/share" when it is unset, empty or not an absolute path. No trailing "/".
std::string ReporterDataFolder();

// The path of the log of the module `moduleFileName`. A `logFile` ending in ".rdl" (in any
// case) is the log itself; otherwise the log lies in the folder `logFile`, or in
// `dataFolder` when `logFile` is empty, and is named after the module with the extension
// ".rdl" ("/opt/emitdav/emitdav" gives "emitdav.rdl"). With kReportFlagComputerNameInLog in
// `reportFlags`, "_" and `computerName` (at most 15 characters, characters that file names on
// other systems cannot hold replaced by "_") go before the extension.
std::string LogFileName(std::string_view moduleFileName, std::string_view logFile,
                        std::uint32_t reportFlags, std::string_view dataFolder,
                        std::string_view computerName);

}  // namespace rudevudid::capture
