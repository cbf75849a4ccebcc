// The shared options block on POSIX shared memory (shm_open): the name-addressed memory that all
// modules of the process, and nothing outside this user, can open.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "reporter/capture/storage/shared_options_block.h"

namespace rudevudid::capture {
namespace {

// Nothing the options need comes near this; a larger block is not ours.
constexpr std::size_t kMaxBlockSize = 64u << 20;

// Owns a descriptor and closes it on destruction unless it is negative, so every return and throw
// below closes what shm_open gave. Copying is barred so the descriptor is never closed twice.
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

  private:
    int fd_;
};

// Writes until every byte is done, advancing data and offset by each partial write and retrying on
// EINTR. Any other failure answers false, leaving errno for the caller's message.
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

}  // namespace

std::string SharedOptionsBlockName(uint32_t processId, uintptr_t moduleHandle) {
    char name[64];
    // For example, process 0x1A2B and handle 0x7F00 give "/00001A2B0000000000007F00MODULE", 31
    // characters, well inside the buffer.
    std::snprintf(name, sizeof name, "/%08X%016llXMODULE", processId,
                  static_cast<unsigned long long>(moduleHandle));
    return name;
}

void PublishSharedOptions(uint32_t processId, uintptr_t moduleHandle, std::string_view data) {
    // Four bytes are kept for the size field, so the whole block never exceeds the size
    // ReadSharedOptionsBlock accepts.
    if (data.size() > kMaxBlockSize - 4) {
        throw std::runtime_error("The options are too large for the shared block.");
    }
    const std::string name = SharedOptionsBlockName(processId, moduleHandle);
    Descriptor fd(shm_open(name.c_str(), O_CREAT | O_RDWR, S_IRUSR | S_IWUSR));
    if (fd.get() < 0) {
        throw std::runtime_error("Cannot open the shared options block " + name + ": " +
                                 std::strerror(errno));
    }
    // The size counts its own 4 bytes and is stored lowest byte first: 10 data bytes give 14,
    // stored as 0E 00 00 00.
    const uint32_t size = static_cast<uint32_t>(data.size() + 4);
    std::string content(4, '\0');
    for (int i = 0; i < 4; ++i) {
        content[i] = static_cast<char>(size >> (8 * i));
    }
    content += data;
    // Setting the length first drops the tail of a longer earlier content.
    if (ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0 ||
        !WriteAll(fd.get(), content.data(), content.size(), 0)) {
        throw std::runtime_error("Cannot write the shared options block " + name + ": " +
                                 std::strerror(errno));
    }
}

void CreateSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle) {
    PublishSharedOptions(processId, moduleHandle, std::string_view("\0", 1));
}

std::optional<std::string> ReadSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle) {
    const std::string name = SharedOptionsBlockName(processId, moduleHandle);
    Descriptor fd(shm_open(name.c_str(), O_RDONLY, 0));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    struct stat info {};
    // The size is checked before anything is allocated.
    if (fstat(fd.get(), &info) != 0 || info.st_size < 4 ||
        static_cast<std::size_t>(info.st_size) > kMaxBlockSize) {
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    // Each pread continues where the last one stopped. An end of file before the buffer is full,
    // meaning the block shrank meanwhile, or an error gives nothing.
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
    // Bytes behind the stated size are ignored.
    if (size < 4 || size > content.size()) {
        return std::nullopt;
    }
    return content.substr(4, size - 4);
}

void RemoveSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle) {
    // A failure, such as no block of that name, is ignored.
    shm_unlink(SharedOptionsBlockName(processId, moduleHandle).c_str());
}

void RemoveSharedOptionsBlocksOfProcess(uint32_t processId) {
    // glibc keeps shared-memory objects as the files of /dev/shm: every module's block of the
    // process is found there by its name's process part, whichever module made it.
    const std::string model = SharedOptionsBlockName(processId, 0).substr(1);
    const std::string_view prefix = std::string_view(model).substr(0, 8);
    constexpr std::string_view kSuffix = "MODULE";
    // When /dev/shm cannot be opened, nothing is removed.
    DIR* folder = opendir("/dev/shm");
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.size() == model.size() && name.starts_with(prefix) && name.ends_with(kSuffix)) {
            // shm_unlink is given the name with its leading '/' restored.
            shm_unlink(("/" + std::string(name)).c_str());
        }
    }
    closedir(folder);
}

}  // namespace rudevudid::capture
