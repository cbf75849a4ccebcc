/*
 * Works out where the reporter's files go on POSIX and builds the names it uses for them. The
 * per-user data folder comes from an absolute XDG_DATA_HOME, or else from the home folder plus
 * ".local/share", and always ends in "/RudevuDid". UsableFileName first probes the given name. If
 * that fails, it creates the data folder, and optionally a subfolder named after the running
 * program, and probes the same file name there. LogFileName combines the LogFile option, the
 * module's name and, when a flag asks for it, the host name. The path helpers split only on '/'.
 */
#include "reporter/config/storage/file_places.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "reporter/config/options/module_options.h"

namespace rudevudid::capture {
namespace {

// HOME wins when it is set and not empty. Otherwise the password entry of the real user id is
// looked up in a 16384-byte buffer. An empty string comes back when both fail, including when the
// entry does not fit that buffer.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// At least one character is kept, and a lone "/" becomes empty so that appending "/x" cannot give
// "//x". For example "/home/a//" becomes "/home/a", and "///" becomes "/" and then "".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path == "/" ? std::string() : path;
}

// mkdir -p: answers whether the folder exists afterwards.
bool MakeFolder(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    // Parents are created first by recursion; slash > 0 stops it at the root. EEXIST is accepted
    // because another process may create the folder between the stat and the mkdir. An existing
    // non-folder answers false.
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(folder.substr(0, slash))) {
        return false;
    }
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string ProgramNameWithoutExtension() {
    char buffer[PATH_MAX];
    // readlink does not terminate the buffer, so the returned length bounds the view. On failure
    // the name is "program".
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return "program";
    }
    const std::string name = FileNamePart(std::string_view(buffer, length));
    return ChangeFileExtension(name, "");
}

// Case is folded for ASCII letters only.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    text = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(text[i]) != lower(suffix[i])) {
            return false;
        }
    }
    return true;
}

// A dot before the last slash belongs to a folder, so there is no extension and the full length is
// returned. For example "a.b/c" gives 5 and "x/y.rdl" gives 3.
std::size_t ExtensionStart(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return path.size();
    }
    return dot;
}

}  // namespace

std::string ReporterDataFolder() {
    std::string base;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const std::string home = HomeFolder();
        if (!home.empty()) {
            base = WithoutTrailingSlashes(home) + "/.local/share";
        }
    }
    return WithoutTrailingSlashes(base) + "/RudevuDid";
}

// For writing, the file is opened with O_CREAT. If the probe itself created the file, the file is
// unlinked again so the test leaves nothing behind.
bool FileUsable(const std::string& fileName, bool readOnly) {
    if (fileName.empty()) {
        return false;
    }
    if (readOnly) {
        const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        close(fd);
        return true;
    }
    const bool existed = access(fileName.c_str(), F_OK) == 0;
    const int fd = open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    close(fd);
    if (!existed) {
        unlink(fileName.c_str());
    }
    return true;
}

// Every failure returns the original name unchanged, so the answer may still be unusable. The
// candidate keeps only the last path component of the name.
std::string UsableFileName(const std::string& fileName, bool readOnly, bool programSubfolder) {
    if (FileUsable(fileName, readOnly)) {
        return fileName;
    }
    std::string folder = ReporterDataFolder();
    if (!MakeFolder(folder)) {
        return fileName;
    }
    if (programSubfolder) {
        folder += "/" + ProgramNameWithoutExtension();
        if (!MakeFolder(folder)) {
            return fileName;
        }
    }
    const std::string candidate = folder + "/" + FileNamePart(fileName);
    return FileUsable(candidate, readOnly) ? candidate : fileName;
}

std::string ComputerNameForFiles() {
    // The zeroed buffer, with one byte held back from gethostname, keeps the name terminated even
    // when it is truncated.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        return {};
    }
    std::string name(buffer);
    // The name is cut to 15 characters, and the listed characters become '_' so they cannot act as
    // separators or wildcards in a file name.
    if (name.size() > 15) {
        name.resize(15);
    }
    for (char& c : name) {
        switch (c) {
            case '"':
            case '*':
            case '/':
            case ':':
            case '<':
            case '>':
            case '?':
            case '\\':
            case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    return name;
}

// A LogFile ending in ".rdl" (any case) is the full name. Otherwise it is a folder (empty means
// the data folder) that receives the module's name with ".rdl". For example "/tmp/logs" and
// "/opt/app/tool.so" give "/tmp/logs/tool.rdl", and with the flag and host "box" they give
// "/tmp/logs/tool_box.rdl".
std::string LogFileName(const TRurudoModuleOptions& options, const std::string& moduleFileName) {
    const std::string base = ChangeFileExtension(moduleFileName, ".rdl");
    const std::string& logFile = options.LogFile();
    std::string result;
    if (EndsWithNoCase(logFile, ".rdl")) {
        result = logFile;
    } else {
        std::string folder = logFile.empty() ? ReporterDataFolder() : logFile;
        if (folder.empty() || folder.back() != '/') {
            folder += '/';
        }
        result = folder + FileNamePart(base);
    }
    if (options.ReportFlags() & kReportLogNameWithComputer) {
        const std::size_t dot = ExtensionStart(result);
        result.insert(dot, "_" + ComputerNameForFiles());
    }
    return result;
}

// Everything from the extension's dot onwards is replaced. The new extension includes its dot, and
// "" removes the extension.
std::string ChangeFileExtension(std::string_view path, std::string_view extension) {
    std::string result(path.substr(0, ExtensionStart(path)));
    result += extension;
    return result;
}

std::string FileNamePart(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FileExtension(std::string_view path) {
    return std::string(path.substr(ExtensionStart(path)));
}

}  // namespace rudevudid::capture
