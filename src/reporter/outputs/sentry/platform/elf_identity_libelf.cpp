#include <elfutils/libdwelf.h>
#include <gelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "reporter/base/regular_file.h"
#include "reporter/capture/debug/platform/elf_layout_libelf.h"
#include "reporter/outputs/sentry/elf_identity.h"

namespace rudevudid::delivery {

ElfIdentity ReadElfIdentity(const std::string& path) {
    ElfIdentity identity;
    struct stat status {};
    const int descriptor = capture::OpenRegularFile(path, status);
    if (descriptor < 0) {
        return identity;
    }
    identity.regularFile = true;
    identity.fileSize = static_cast<std::uint64_t>(status.st_size);
    identity.modified = status.st_mtime;
    elf_version(EV_CURRENT);
    Elf* elf = elf_begin(descriptor, ELF_C_READ_MMAP, nullptr);
    if (elf != nullptr && elf_kind(elf) == ELF_K_ELF) {
        const void* note = nullptr;
        const ssize_t length = dwelf_elf_gnu_build_id(elf, &note);
        if (length > 0 && note != nullptr) {
            const auto* bytes = static_cast<const std::uint8_t*>(note);
            identity.buildId.assign(bytes, bytes + length);
        }
        const capture::ElfLayout layout = capture::ReadElfLayout(elf);
        if (!layout.loads.empty()) {
            std::uint64_t start = layout.loads.front().p_vaddr;
            std::uint64_t end = 0;
            for (const GElf_Phdr& load : layout.loads) {
                start = std::min<std::uint64_t>(start, load.p_vaddr);
                end = std::max<std::uint64_t>(end, load.p_vaddr + load.p_memsz);
            }
            identity.imageSize = end - start;
        }
    }
    if (elf != nullptr) {
        elf_end(elf);
    }
    ::close(descriptor);
    return identity;
}

}  // namespace rudevudid::delivery
