#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// Random-access bytes of a module file, read a piece at a time so that a large executable is
// never read whole to find a few kilobytes in it.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `offset` into `out`; false when they are not all there.
    virtual bool Read(uint64_t offset, std::size_t size, std::string& out) const = 0;
};

// Bytes held in memory (not owned; they must outlive the source).
class MemoryByteSource : public ByteSource {
  public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, std::size_t size, std::string& out) const override;

  private:
    std::string_view bytes_;
};

// A file opened for reading; nullptr when it cannot be opened.
std::unique_ptr<ByteSource> OpenFileByteSource(const std::string& fileName);

}  // namespace rudevudid::capture
