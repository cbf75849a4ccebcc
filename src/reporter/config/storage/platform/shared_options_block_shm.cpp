// The shared options block on POSIX shared memory (shm_open). glibc keeps these objects as the
// files of /dev/shm, a folder every local user can write into: the name of a block is known to
// all of them, so nothing found under it is believed, or written into, unless it is this user's
// own and no one else can write it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "reporter/config/storage/shared_options_block.h"

namespace rudevudid::capture {
namespace {

// Nothing the options need comes near this; a larger block is not ours.
constexpr std::size_t kMaxBlockSize = 64u << 20;

constexpr const char* kSharedMemoryFolder = "/dev/shm";

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

// A block this process may believe and write into: a plain file of its own user's that no one
// else can write, under this one name (a second name would be a link someone made to a file of
// ours elsewhere in the folder). Anything else was put under the name by someone else.
bool IsOwnBlock(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_nlink == 1;
}

std::runtime_error BlockError(const char* what, const std::string& name, int error) {
    return std::runtime_error(std::string(what) + " the shared options block " + name + ": " +
                              std::strerror(error));
}

// The block made new, or this user's own block of before (an update, or the block that an
// ended process with the same id left). Symbolic links are never followed and a FIFO never
// waited for.
int OpenForWriting(const std::string& name) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        // The creation mode went through the umask: readers of this user must open it.
        fchmod(fd, S_IRUSR | S_IWUSR);
        return fd;
    }
    if (errno != EEXIST) {
        throw BlockError("Cannot create", name, errno);
    }
    fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) {
        throw BlockError("Cannot open", name, errno);
    }
    Descriptor opened(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        throw BlockError("Cannot examine", name, errno);
    }
    if (!IsOwnBlock(info)) {
        throw std::runtime_error("The shared options block " + name +
                                 " is taken by an object that is not this user's own.");
    }
    // Ours, but readable by others: the options (passwords among them) go in only once it is not.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        throw BlockError("Cannot protect", name, errno);
    }
    return opened.release();
}

// The process id of a block's name ("<pid><handle>MODULE" without the leading "/"), or nothing
// when the name is not a block's.
std::optional<uint32_t> ProcessOfBlockName(std::string_view name) {
    static const std::size_t kLength = SharedOptionsBlockName(0, 0).size() - 1;
    constexpr std::string_view kSuffix = "MODULE";
    if (name.size() != kLength || !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    uint32_t pid = 0;
    for (std::size_t i = 0; i < kLength - kSuffix.size(); ++i) {
        const char c = name[i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'A' && c <= 'F')) {
            return std::nullopt;
        }
        if (i < 8) {
            pid = pid << 4 | static_cast<uint32_t>(digit ? c - '0' : c - 'A' + 10);
        }
    }
    return pid;
}

// Calls `shouldRemove(pid)` for each block of this user in the folder and removes the block when
// it answers true. Other users' blocks are never touched, whatever their names say.
template <typename Decide>
void RemoveOwnBlocks(Decide shouldRemove) {
    DIR* folder = opendir(kSharedMemoryFolder);
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::optional<uint32_t> pid = ProcessOfBlockName(entry->d_name);
        struct stat info {};
        if (!pid || fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid() || !shouldRemove(*pid)) {
            continue;
        }
        unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

// Whether no process has the id any more. A live process of another user (EPERM) may have
// taken the id over: not ours to judge, so it counts as alive.
bool ProcessIsGone(uint32_t pid) {
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) {
        return false;  // kill would address a process group
    }
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string SharedOptionsBlockName(uint32_t processId, uintptr_t moduleHandle) {
    char name[64];
    std::snprintf(name, sizeof name, "/%08X%016llXMODULE", processId,
                  static_cast<unsigned long long>(moduleHandle));
    return name;
}

void PublishSharedOptions(uint32_t processId, uintptr_t moduleHandle, std::string_view data) {
    if (data.size() > kMaxBlockSize - 4) {
        throw std::runtime_error("The options are too large for the shared block.");
    }
    const std::string name = SharedOptionsBlockName(processId, moduleHandle);
    Descriptor fd(OpenForWriting(name));
    const uint32_t size = static_cast<uint32_t>(data.size() + 4);
    std::string content(4, '\0');
    for (int i = 0; i < 4; ++i) {
        content[i] = static_cast<char>(size >> (8 * i));
    }
    content += data;
    if (ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0 ||
        !WriteAll(fd.get(), content.data(), content.size(), 0)) {
        throw BlockError("Cannot write", name, errno);
    }
}

void CreateSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle) {
    PublishSharedOptions(processId, moduleHandle, std::string_view("\0", 1));
}

std::optional<std::string> ReadSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle) {
    const std::string name = SharedOptionsBlockName(processId, moduleHandle);
    Descriptor fd(shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !IsOwnBlock(info) || info.st_size < 4 ||
        static_cast<std::size_t>(info.st_size) > kMaxBlockSize) {
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t got =
            pread(fd.get(), content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(got);
    }
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        size |= static_cast<uint32_t>(static_cast<uint8_t>(content[i])) << (8 * i);
    }
    if (size < 4 || size > content.size()) {
        return std::nullopt;
    }
    return content.substr(4, size - 4);
}

void RemoveSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle) {
    shm_unlink(SharedOptionsBlockName(processId, moduleHandle).c_str());
}

void RemoveSharedOptionsBlocksOfProcess(uint32_t processId) {
    // Every module's block of the process is found by its name's process part, whichever module
    // made it.
    RemoveOwnBlocks([processId](uint32_t pid) { return pid == processId; });
}

void RemoveStaleSharedOptionsBlocks() {
    RemoveOwnBlocks(ProcessIsGone);
}

}  // namespace rudevudid::capture
