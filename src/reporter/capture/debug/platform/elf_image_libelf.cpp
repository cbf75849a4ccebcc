/*
 * Maps offsets from a module's load base to bytes of its file, so they can be read from disk. The
 * constructor opens the file and reads its PT_LOAD headers through ReadElfLayout. It keeps each
 * segment as a base-relative address, a file offset and a file size. The ELF handle is closed
 * again, and only the descriptor stays for Read.
 */
#include "reporter/capture/debug/elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include "reporter/capture/debug/platform/elf_layout_libelf.h"

namespace rudevudid::capture {

ElfImage::ElfImage(const std::string& path) {
    elf_version(EV_CURRENT);
    descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        return;
    }
    Elf* elf = elf_begin(descriptor_, ELF_C_READ_MMAP, nullptr);
    // A file that is not ELF keeps its descriptor but gets no segments, so every Read on it fails.
    if (elf != nullptr && elf_kind(elf) == ELF_K_ELF) {
        const ElfLayout layout = ReadElfLayout(elf);
        for (const GElf_Phdr& header : layout.loads) {
            segments_.push_back(
                {header.p_vaddr - layout.imageBase, header.p_offset, header.p_filesz});
        }
    }
    if (elf != nullptr) {
        elf_end(elf);
    }
}

ElfImage::~ElfImage() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

bool ElfImage::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    for (const Segment& segment : segments_) {
        // Skips each segment that does not hold all of [offset, offset + size). For example, a
        // segment at 0x1000 of size 0x200 serves 16 bytes at 0x11f0 but not at 0x11f8. The tests
        // subtract rather than add, so a huge offset or size cannot wrap.
        if (offset < segment.offset || offset - segment.offset > segment.size ||
            out.size() > segment.size - (offset - segment.offset)) {
            continue;
        }
        const ssize_t got = pread(descriptor_, out.data(), out.size(),
                                  static_cast<off_t>(segment.fileOffset + offset - segment.offset));
        // A short read counts as failure, and the first segment that covers the range decides;
        // later segments are not tried.
        return got == static_cast<ssize_t>(out.size());
    }
    return false;
}

}  // namespace rudevudid::capture
