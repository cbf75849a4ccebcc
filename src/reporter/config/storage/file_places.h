#pragma once

#include <string>
#include <string_view>

namespace rudevudid::capture {

class TRurudoModuleOptions;

// The reporter's own folder in the user's data: $XDG_DATA_HOME (when set to an absolute path),
// else $HOME/.local/share (the home folder from the password database when HOME is unset), then
// "/RudevuDid". Without any home folder the result is "/RudevuDid".
std::string ReporterDataFolder();

// Whether a file can be used: for read-only use when it can be opened for reading; otherwise
// when it can be opened or created for reading and writing (a file created only to test this is
// removed again).
bool FileUsable(const std::string& fileName, bool readOnly);

// The usable-file fallback of the log file, the settings file and the internal error log: the
// name itself when usable; otherwise the same file name in ReporterDataFolder (created when
// missing), inside a subfolder named after the program's file without its extension when
// `programSubfolder` is set, when that is usable; otherwise the name itself.
std::string UsableFileName(const std::string& fileName, bool readOnly, bool programSubfolder);

// The computer's name as the reporter puts it into file names: the host name, at most 15
// characters (what a 16-byte buffer holds), with each of  " * / : < > ? \ |  replaced by "_".
std::string ComputerNameForFiles();

// The log file of a module: when the LogFile option ends in ".rdl" (any case) it is the log file;
// otherwise the module's file name with the extension ".rdl" in the folder that LogFile names,
// or in ReporterDataFolder when LogFile is empty. With ReportFlags bit 0x08, "_" and
// ComputerNameForFiles go before the extension. Environment references (%NAME%) are left for the
// user of the name to expand.
std::string LogFileName(const TRurudoModuleOptions& options, const std::string& moduleFileName);

// Path helpers in the sense of the reporter's file names: the extension is the part of the last
// path component from its last "." on.
std::string ChangeFileExtension(std::string_view path, std::string_view extension);
std::string FileNamePart(std::string_view path);
std::string FileExtension(std::string_view path);

}  // namespace rudevudid::capture
