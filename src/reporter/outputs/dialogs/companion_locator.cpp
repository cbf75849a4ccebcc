/*
 * Finds the dialog companion by trying, in order, an explicitly named file, a file named
 * kCompanionName in the running program's folder, then each folder of PATH. FindCompanion only
 * gathers those three inputs from the environment and /proc/self/exe; FindCompanionIn does the
 * search and returns the first match or an empty string.
 */
#include "reporter/outputs/dialogs/companion_locator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace rudevudid::delivery {
namespace {

// True only for a non-empty name that stat finds as a regular file and that this process may
// execute, so a directory with execute permission fails.
bool Executable(const std::string& file) {
    struct stat status {};
    return !file.empty() && stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(file.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindCompanionIn(const std::string& named, const std::string& programFolder,
                            const std::string& path) {
    // A set variable is final: when its file is not executable the result is empty and neither the
    // program folder nor PATH is tried.
    if (!named.empty()) {
        return Executable(named) ? named : std::string();
    }
    if (!programFolder.empty()) {
        const std::string beside = programFolder + "/" + kCompanionName;
        if (Executable(beside)) {
            return beside;
        }
    }
    std::size_t start = 0;
    // Using <= checks the entry after the last colon; for "/bin:" the entries are "/bin" and "",
    // and start ends at 6, past the size of 5.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        end = end == std::string::npos ? path.size() : end;
        // An empty entry of PATH is the current folder, which a failing program must not
        // trust for what it starts.
        if (end > start) {
            const std::string candidate = path.substr(start, end - start) + "/" + kCompanionName;
            if (Executable(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

std::string FindCompanion() {
    const char* named = std::getenv(kCompanionVariable);
    const char* path = std::getenv("PATH");
    std::error_code error;
    // Without /proc the read fails, the folder passed on is empty and the search goes straight to
    // PATH.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return FindCompanionIn(named != nullptr ? named : "",
                           error ? std::string() : program.parent_path().string(),
                           path != nullptr ? path : "");
}

}  // namespace rudevudid::delivery
