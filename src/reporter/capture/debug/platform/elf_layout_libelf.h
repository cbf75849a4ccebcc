#pragma once

#include <gelf.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

// Where an ELF file's loadable segments lie at link time.
struct ElfLayout {
    // The link-time address of the ELF header: a link-time address minus this is the offset from
    // the module's load base (0 for position-independent files).
    std::uint64_t imageBase = 0;
    // The link-time address of the first executable byte.
    std::uint64_t codeStart = 0;
    std::vector<GElf_Phdr> loads;  // the PT_LOAD headers
};

// Reads the program headers of `elf`; a file without them gives an empty layout.
ElfLayout ReadElfLayout(Elf* elf);

// The section of `elf` named `name` that has bytes in the file, with its header; null when
// there is none.
Elf_Scn* SectionNamed(Elf* elf, std::string_view name, GElf_Shdr* header);

}  // namespace rudevudid::capture
