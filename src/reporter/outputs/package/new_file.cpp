/*
 * Creates report files only under names that nothing else holds, and leaves either a whole file or
 * none.
 */
#include "reporter/outputs/package/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace rudevudid::delivery {

int CreateNewFile(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // O_EXCL with O_CREAT refuses any existing name, symbolic links included, so a name taken
    // again between the unlink and the open makes the call fail instead of writing elsewhere.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool ReplaceWithNewFile(const std::string& path, const std::function<bool(std::FILE*)>& fill) {
    if (path.empty()) {
        return false;
    }
    ::unlink(path.c_str());
    const int fd = CreateNewFile(path);
    if (fd < 0) {
        return false;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    bool written = false;
    try {
        // A throw from fill counts as a failed write, so the file is still closed and removed.
        written = fill(file);
    } catch (const std::exception&) {
        written = false;
    }
    // fclose runs first, so the file is always closed, and an error while flushing on close also
    // counts as failure.
    written = std::fclose(file) == 0 && written;
    if (!written) {
        // Only the file made here is removed.
        ::unlink(path.c_str());
    }
    return written;
}

bool ReplaceWithNewFile(const std::string& path, std::string_view content) {
    return ReplaceWithNewFile(path, [content](std::FILE* file) {
        return std::fwrite(content.data(), 1, content.size(), file) == content.size();
    });
}

}  // namespace rudevudid::delivery
