#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "reporter/base/regular_file.h"
#include "reporter/handling/log/log_storage.h"

namespace rudevudid::capture {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw LogFileError(std::string("Cannot ") + what + " file \"" + path + "\". " +
                       std::strerror(error));
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }

  private:
    int fd;
};

bool WriteAll(int fd, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// The permissions a new file gets from open(2) with 0666: the process's umask applied. The
// umask is read, never set, so other threads creating files meanwhile are not disturbed.
mode_t NewFileMode() {
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// How many links a log path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

// The file that a log path names. A symbolic link that this process's user or root made is
// followed, so a log placed elsewhere on purpose is rewritten where it lies and keeps its link;
// a link that anybody else made is refused, as Linux refuses such links in shared folders: it
// could turn the rewrite on any file of ours.
std::string LogTarget(const std::string& path) {
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return target;
        }
        if (links == kMaxLinks) {
            Fail("create", path, ELOOP);
        }
        if (info.st_uid != ::geteuid() && info.st_uid != 0) {
            Fail("create", path, EACCES);
        }
        char destination[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), destination, sizeof destination);
        if (length < 0 || length == sizeof destination) {
            Fail("create", path, length < 0 ? errno : ENAMETOOLONG);
        }
        const std::string linked(destination, static_cast<std::size_t>(length));
        const std::size_t slash = target.find_last_of('/');
        target = linked.starts_with('/') || slash == std::string::npos
                     ? linked
                     : target.substr(0, slash + 1) + linked;
    }
}

}  // namespace

std::optional<std::string> ReadLogContent(const std::string& path) {
    // A FIFO in the log's place must not hold the handling for ever.
    struct stat info {};
    FileDescriptor file(OpenRegularFile(path, info));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        Fail("open", path, errno);
    }
    std::string content;
    char block[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), block, sizeof block);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            Fail("open", path, errno);
        }
        if (count == 0) {
            return content;
        }
        content.append(block, static_cast<std::size_t>(count));
    }
}

void ReplaceLogContent(const std::string& path, const std::string& content) {
    const std::string target = LogTarget(path);
    // A first log in a folder that does not exist yet, such as the reporter's data folder of a
    // new user: the folder is made.
    const std::size_t slash = target.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::error_code ignored;
        std::filesystem::create_directories(target.substr(0, slash), ignored);
    }
    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a FIFO in the log's place is not ours to replace.
        Fail("create", path, EINVAL);
    }
    const mode_t mode = exists ? existing.st_mode & 07777 : NewFileMode();
    std::string temporary = target + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        Fail("create", path, errno);
    }
    int error = 0;
    if (::fchmod(file.get(), mode) != 0 || !WriteAll(file.get(), content) ||
        ::fsync(file.get()) != 0) {
        error = errno;
    }
    if (::close(file.release()) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        Fail("create", path, error);
    }
}

}  // namespace rudevudid::capture
