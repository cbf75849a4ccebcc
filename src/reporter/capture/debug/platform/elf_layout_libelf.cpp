/*
 * Reads where an ELF file's loadable segments lie and finds sections by name, both through
 * libelf's class-independent GElf calls.
 */
#include "reporter/capture/debug/platform/elf_layout_libelf.h"

#include <algorithm>
#include <limits>

namespace rudevudid::capture {

// imageBase is the lowest p_vaddr − p_offset over the PT_LOAD segments. A segment at 0x401000 from
// file offset 0x1000 gives 0x400000. Segments whose address is below their offset are skipped, so
// the difference cannot wrap. With no usable segment imageBase is 0, and without an executable
// segment codeStart falls back to imageBase.
ElfLayout ReadElfLayout(Elf* elf) {
    ElfLayout layout;
    std::size_t count = 0;
    if (elf == nullptr || elf_getphdrnum(elf, &count) != 0) {
        return layout;
    }
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t imageBase = kNone;
    std::uint64_t codeStart = kNone;
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Phdr header;
        if (gelf_getphdr(elf, static_cast<int>(i), &header) == nullptr ||
            header.p_type != PT_LOAD || header.p_vaddr < header.p_offset) {
            continue;
        }
        layout.loads.push_back(header);
        imageBase = std::min<std::uint64_t>(imageBase, header.p_vaddr - header.p_offset);
        if ((header.p_flags & PF_X) != 0) {
            codeStart = std::min<std::uint64_t>(codeStart, header.p_vaddr);
        }
    }
    layout.imageBase = imageBase == kNone ? 0 : imageBase;
    layout.codeStart = codeStart == kNone ? layout.imageBase : codeStart;
    return layout;
}

// Only sections with file bytes are compared, so a SHT_NOBITS section of the same name is passed
// over. `header` is overwritten for each section looked at, so it holds the match's header only
// when non-null is returned.
Elf_Scn* SectionNamed(Elf* elf, std::string_view name, GElf_Shdr* header) {
    std::size_t namesIndex = 0;
    if (elf == nullptr || elf_getshdrstrndx(elf, &namesIndex) != 0) {
        return nullptr;
    }
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        const char* found = nullptr;
        if (gelf_getshdr(scn, header) != nullptr && header->sh_type != SHT_NOBITS &&
            (found = elf_strptr(elf, namesIndex, header->sh_name)) != nullptr && found == name) {
            return scn;
        }
    }
    return nullptr;
}

}  // namespace rudevudid::capture
