#include "reporter/outputs/package/report_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace rudevudid::delivery {

namespace {

constexpr const char* kFolderPattern = "rudevudid-report-XXXXXX";

// Another user who could rename our folder away could put a link to anywhere in its place.
bool IsSafeBase(const char* folder) {
    struct stat info {};
    if (folder == nullptr || folder[0] != '/' || ::stat(folder, &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return false;
    }
    const bool ownedByUsOrRoot = info.st_uid == ::geteuid() || info.st_uid == 0;
    const bool othersCannotRemove =
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
    return ownedByUsOrRoot && othersCannotRemove;
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace

std::string ReportTempFolder() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* folder = std::getenv(variable);
        if (IsSafeBase(folder)) {
            return WithSlash(folder);
        }
    }
    return "/tmp/";
}

ReportFolder::ReportFolder(std::string base) : base_(std::move(base)) {}

ReportFolder::~ReportFolder() {
    Remove();
}

const std::string& ReportFolder::Path() {
    if (tried_) {
        return path_;
    }
    tried_ = true;
    // A full or read-only runtime folder must not cost the report its files: /tmp is the last
    // resort.
    std::vector<std::string> bases{base_.empty() ? ReportTempFolder() : WithSlash(base_)};
    if (base_.empty() && bases.front() != "/tmp/") {
        bases.emplace_back("/tmp/");
    }
    for (const std::string& base : bases) {
        std::string pattern = base + kFolderPattern;
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern + '/';
            break;
        }
    }
    return path_;
}

void ReportFolder::Remove() {
    tried_ = false;
    if (path_.empty()) {
        return;
    }
    // The folder holds only the files the reporter wrote in it (nobody else can add any), each
    // removed by name relative to the folder itself.
    const int folder = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        if (DIR* entries = ::fdopendir(folder)) {
            while (const dirent* entry = ::readdir(entries)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    ::unlinkat(folder, entry->d_name, 0);
                }
            }
            ::closedir(entries);
        } else {
            ::close(folder);
        }
    }
    ::rmdir(path_.c_str());
    path_.clear();
}

}  // namespace rudevudid::delivery
