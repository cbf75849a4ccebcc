/*
 * Works out where the reporter's log file goes: either a given .rdl path, or a folder plus the
 * module's name with .rdl. The computer name can be appended to the file name.
 */
#include "reporter/capture/log/log_file_name.h"

#include <cstdlib>

namespace rudevudid::capture {
namespace {

// Ignores ASCII case, so "crash.RDL" matches.
bool EndsWithRdl(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return extension == ".rdl";
}

// The file name of `path` with its extension (after the last "." of the file name) replaced
// by ".rdl".
std::string LogNameOf(std::string_view path) {
    // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. "/opt/tool.bin" gives "tool.rdl", and a leading dot is not an extension, so ".tool"
    // gives ".tool.rdl".
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return std::string(name) + ".rdl";
}

}  // namespace

std::string ReporterDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is absolute. A missing HOME leaves the path starting at
    // "/.local".
    if (dataHome != nullptr && dataHome[0] == '/') {
        return std::string(dataHome) + "/RudevuDid";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/RudevuDid";
}

std::string LogFileName(std::string_view moduleFileName, std::string_view logFile,
                        std::uint32_t reportFlags, std::string_view dataFolder,
                        std::string_view computerName) {
    std::string path;
    // A logFile already naming an .rdl file is used as it is. Otherwise logFile, or dataFolder
    // when logFile is empty, is taken as a folder.
    if (EndsWithRdl(logFile)) {
        path = logFile;
    } else {
        path = logFile.empty() ? dataFolder : logFile;
        if (!path.ends_with('/')) {
            path.push_back('/');
        }
        path.append(LogNameOf(moduleFileName));
    }
    if ((reportFlags & kReportFlagComputerNameInLog) != 0) {
        // At most 15 characters of the name are used, with each listed character replaced by '_'.
        // They go before the last four characters: "/x/tool.rdl" with "PC:1" gives
        // "/x/tool_PC_1.rdl".
        std::string suffix = "_" + std::string(computerName.substr(0, 15));
        for (char& c : suffix) {
            if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) {
                c = '_';
            }
        }
        path.insert(path.size() - 4, suffix);
    }
    return path;
}

}  // namespace rudevudid::capture
