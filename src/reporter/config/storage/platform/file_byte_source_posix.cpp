// Module files read with pread, so that two threads may read the same file at once.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "reporter/base/regular_file.h"
#include "reporter/config/storage/byte_source.h"

namespace rudevudid::capture {
namespace {

// A ByteSource over an owned descriptor that it closes on destruction. Copying is deleted so two
// objects never close the same descriptor.
class FileByteSource : public ByteSource {
  public:
    FileByteSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileByteSource() override { close(fd_); }
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    uint64_t Size() const override { return size_; }

    bool Read(uint64_t offset, std::size_t size, std::string& out) const override {
        // The second test is written as a subtraction so that offset + size cannot overflow. For
        // example, with size_ 100, offset 90 and size 20, the test 20 > 10 rejects the read.
        if (offset > size_ || size > size_ - offset) {
            return false;
        }
        out.resize(size);
        std::size_t done = 0;
        // pread leaves the shared file position alone and may return less than asked, so the loop
        // continues. EINTR is retried, while end of file or an error fails, leaving out partly
        // filled.
        while (done < size) {
            const ssize_t got =
                pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

  private:
    int fd_;
    uint64_t size_;
};

}  // namespace

// The size is fixed from the stat taken at open. A negative descriptor from OpenRegularFile gives
// null.
std::unique_ptr<ByteSource> OpenFileByteSource(const std::string& fileName) {
    struct stat info {};
    const int fd = OpenRegularFile(fileName, info);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<FileByteSource>(fd, static_cast<uint64_t>(info.st_size));
}

}  // namespace rudevudid::capture
