/*
 * Lists the defined function symbols of an ELF file with their run-time addresses. The file is
 * opened and mapped through libelf, and the image base is taken from ReadElfLayout. Then the first
 * symbol section of the wanted kind is read: .symtab for Full, .dynsym for Exports. ElfFile
 * releases the libelf handle and the descriptor on every return path.
 */
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "reporter/capture/debug/elf_symbols.h"
#include "reporter/capture/debug/platform/elf_layout_libelf.h"

namespace rudevudid::capture {

namespace {

// Owns the libelf handle and the descriptor; elf_end runs before close because the handle maps the
// file.
struct ElfFile {
    int descriptor = -1;
    Elf* elf = nullptr;
    ~ElfFile() {
        if (elf != nullptr) {
            elf_end(elf);
        }
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
};

}  // namespace

std::optional<TRurudoFunctionsList> ReadFunctionSymbols(const std::string& path, SymbolTable table,
                                                        std::uintptr_t loadBase) {
    // libelf needs a version set before elf_begin accepts a file.
    elf_version(EV_CURRENT);
    ElfFile file;
    file.descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.descriptor < 0) {
        return std::nullopt;
    }
    file.elf = elf_begin(file.descriptor, ELF_C_READ_MMAP, nullptr);
    if (file.elf == nullptr || elf_kind(file.elf) != ELF_K_ELF) {
        return std::nullopt;
    }
    const std::uint64_t imageBase = ReadElfLayout(file.elf).imageBase;
    const Elf64_Word wanted = table == SymbolTable::Full ? SHT_SYMTAB : SHT_DYNSYM;
    for (Elf_Scn* section = elf_nextscn(file.elf, nullptr); section != nullptr;
         section = elf_nextscn(file.elf, section)) {
        GElf_Shdr header;
        // An sh_entsize of 0 would divide by zero below, so such a section is passed over.
        if (gelf_getshdr(section, &header) == nullptr || header.sh_type != wanted ||
            header.sh_entsize == 0) {
            continue;
        }
        Elf_Data* data = elf_getdata(section, nullptr);
        // Only the first matching section is tried; if its data cannot be read, no other section
        // is searched.
        if (data == nullptr) {
            return std::nullopt;
        }
        std::vector<TRurudoFunctionInfo> functions;
        const std::size_t count = header.sh_size / header.sh_entsize;
        for (std::size_t i = 0; i < count; ++i) {
            GElf_Sym symbol;
            // Undefined symbols are dropped, and so are those below the image base, which would
            // wrap in the subtraction below.
            if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr ||
                GELF_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF ||
                symbol.st_value < imageBase) {
                continue;
            }
            // Exports keeps only symbols visible from outside; local binding or hidden visibility
            // drops them.
            if (table == SymbolTable::Exports &&
                (GELF_ST_BIND(symbol.st_info) == STB_LOCAL ||
                 GELF_ST_VISIBILITY(symbol.st_other) == STV_HIDDEN)) {
                continue;
            }
            const char* name = elf_strptr(file.elf, header.sh_link, symbol.st_name);
            if (name == nullptr || *name == '\0') {
                continue;
            }
            // Moves the address from link time to run time. st_value 0x401230 with image base
            // 0x400000 and load base 0x7f0000000000 gives 0x7f0000001230. Sizes above INT32_MAX
            // are clamped to it.
            functions.push_back(
                {name, static_cast<std::uintptr_t>(symbol.st_value - imageBase) + loadBase,
                 static_cast<std::int32_t>(std::min<GElf_Xword>(
                     symbol.st_size, std::numeric_limits<std::int32_t>::max()))});
        }
        // A section with no function symbols gives an empty list, not nullopt; nullopt means there
        // is no section of that kind.
        return TRurudoFunctionsList(std::move(functions));
    }
    return std::nullopt;
}

}  // namespace rudevudid::capture
