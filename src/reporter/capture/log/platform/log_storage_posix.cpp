/*
 * Reads and replaces log files with POSIX calls. ReadLogContent reads a whole file in blocks and
 * treats a missing file as no content. ReplaceLogContent writes the new text to a temporary file
 * beside the log, forces it to disk and renames it over the resolved log path. FileDescriptor
 * closes its descriptor on every exit path, including throws. Fail turns an error number into the
 * LogFileError message.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "reporter/capture/log/log_storage.h"

namespace rudevudid::capture {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw LogFileError(std::string("Cannot ") + what + " file \"" + path + "\". " +
                       std::strerror(error));
}

// Owns one descriptor and closes it on destruction when it is not negative, so every throw path
// closes it. Copying is deleted, so the descriptor cannot be closed twice.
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

// Loops until every byte is out, since write(2) may write less than asked. An interrupted call is
// repeated. A write of zero bytes is reported as EIO, so the caller always has an errno to report.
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
    // A status line "Umask: 0027" gives 0666 & ~027 = 0640. Without /proc, or without a Umask
    // line, the default gives 0644.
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

}  // namespace

std::optional<std::string> ReadLogContent(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        // ENOTDIR, where a folder on the path is really a file, also counts as no log.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        Fail("open", path, errno);
    }
    std::string content;
    // Reads 64 KiB blocks until read returns 0 at the end of the file. Read errors give the same
    // "Cannot open file" message.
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
    // A log reached through a symbolic link is replaced where it really lies, keeping the link.
    std::string target = path;
    // realpath fails for a log that does not exist yet, and the path is then used as given.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    // A first log in a folder that does not exist yet, such as the reporter's data folder of a
    // new user: the folder is made.
    const std::size_t slash = target.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::error_code ignored;
        std::filesystem::create_directories(target.substr(0, slash), ignored);
    }
    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively. The
    // file lies in the log's own folder, so the rename below stays within one file system.
    std::string temporary = target + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        Fail("create", path, errno);
    }
    struct stat existing {};
    // An existing log keeps its permission bits, set-id and sticky bits included.
    const mode_t mode =
        ::stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : NewFileMode();
    int error = 0;
    if (::fchmod(file.get(), mode) != 0 || !WriteAll(file.get(), content) ||
        ::fsync(file.get()) != 0) {
        error = errno;
    }
    // close can report a delayed write error, so its failure also stops the rename. release keeps
    // the destructor from closing the descriptor again. Only the first error is kept.
    if (::close(file.release()) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    // The temporary file is removed on any failure. The message names the caller's path, not the
    // resolved one.
    if (error != 0) {
        ::unlink(temporary.c_str());
        Fail("create", path, error);
    }
}

}  // namespace rudevudid::capture
