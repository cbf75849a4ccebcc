#include "reporter/outputs/package/kept_archives.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace rudevudid::delivery {

namespace fs = std::filesystem;

namespace {

// Archives are recognised by their extension in any case, as "*.zip" has always matched.
bool IsZipName(const std::string& name) {
    if (name.size() <= 4) {
        return false;
    }
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".zip";
}

// Moves a file, also across file systems (the temporary folder is often a tmpfs of its own):
// the copy is made under a temporary name and renamed into place, so that an interrupted move
// leaves no half archive under the kept name.
bool MoveFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) {
        return true;
    }
    if (error != std::errc::cross_device_link) {
        return false;
    }
    fs::path partial = to;
    partial += ".part";
    if (fs::copy_file(from, partial, fs::copy_options::overwrite_existing, error)) {
        fs::rename(partial, to, error);
        if (!error) {
            fs::remove(from, error);
            return true;
        }
    }
    fs::remove(partial, error);
    return false;
}

// Of the "*.zip" files of the folder in name order, all but the last kKeptArchiveCount go.
void DeleteOldestArchives(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsZipName(name) && it->is_regular_file(error)) {
            names.push_back(name);
        }
    }
    if (names.size() <= static_cast<size_t>(kKeptArchiveCount)) {
        return;
    }
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size() - kKeptArchiveCount; ++i) {
        fs::remove(folder / names[i], error);
    }
}

}  // namespace

std::string KeepFailedArchive(const std::string& archivePath, const std::string& attachmentName,
                              const std::string& logFileName) {
    try {
        std::error_code error;
        if (!fs::is_regular_file(archivePath, error)) {
            return {};
        }
        fs::path folder = fs::path(logFileName).parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        fs::create_directories(folder, error);
        const fs::path kept = folder / attachmentName;
        if (!MoveFile(archivePath, kept)) {
            return {};
        }
        DeleteOldestArchives(folder);
        // A name that sorts before ten others is itself the oldest.
        return fs::exists(kept, error) ? kept.string() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace rudevudid::delivery
