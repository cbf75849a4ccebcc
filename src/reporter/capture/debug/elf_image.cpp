/*
 * Maps offsets from a module's load base to bytes of its file, for code read from disk rather than
 * memory. The constructor records, for each loadable segment, its offset from the image base and
 * its place in the file. Read finds the segment holding the whole requested run and reads it
 * through a descriptor opened for that call.
 */
#include "reporter/capture/debug/elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include "reporter/capture/debug/elf_layout.h"

namespace rudevudid::capture {

ElfImage::ElfImage(const std::string& path) : path_(path) {
    elf_version(EV_CURRENT);
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    Elf* elf = elf_begin(descriptor, ELF_C_READ_MMAP, nullptr);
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
    close(descriptor);
}

// A run must fit inside one segment's file bytes. A run that crosses segments, or reaches past
// p_filesz into bytes the file does not hold, gives false.
bool ElfImage::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    for (const Segment& segment : segments_) {
        if (offset < segment.offset || offset - segment.offset > segment.size ||
            out.size() > segment.size - (offset - segment.offset)) {
            continue;
        }
        const int descriptor = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            return false;
        }
        const ssize_t got = pread(descriptor, out.data(), out.size(),
                                  static_cast<off_t>(segment.fileOffset + offset - segment.offset));
        close(descriptor);
        return got == static_cast<ssize_t>(out.size());
    }
    return false;
}

}  // namespace rudevudid::capture
