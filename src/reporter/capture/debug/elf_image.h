#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rudevudid::capture {

// The loadable segments of an ELF file, read from the file: what the module's memory would
// hold at each offset from its load base, for modules that are not loaded (rdsym).
class ElfImage {
  public:
    // Reads the program headers of `path`; a file that is not ELF gives an image without
    // segments.
    explicit ElfImage(const std::string& path);
    ~ElfImage();
    ElfImage(const ElfImage&) = delete;
    ElfImage& operator=(const ElfImage&) = delete;

    // Copies the bytes at `offset` from the load base; false when any of them lies outside the
    // file's loadable bytes.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const;

    bool valid() const { return !segments_.empty(); }

  private:
    struct Segment {
        std::uint64_t offset;  // from the load base
        std::uint64_t fileOffset;
        std::uint64_t size;  // bytes present in the file
    };
    int descriptor_ = -1;
    std::vector<Segment> segments_;
};

}  // namespace rudevudid::capture
