/*
 * Reads the DWARF of a file with zlib-compressed debug sections lazily. Open records each needed
 * section as stored, with its inflated size, but inflates nothing. UnitAt parses .debug_aranges
 * once to find the unit covering an address, then inflates .debug_info up to that unit's end and
 * asks ViewWith for a libdw session. ViewWith builds a minimal ELF image in memory from the
 * inflated bytes and opens libdw on it. Views only grow and all are kept, so DIEs already given
 * out stay valid.
 */
#include "reporter/capture/debug/platform/inflated_dwarf_libdw.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "reporter/capture/debug/platform/elf_layout_libelf.h"
#include "reporter/config/storage/byte_io.h"

namespace rudevudid::capture {
namespace {

// What the names, line rows and ranges of a unit are read from, beside .debug_info.
constexpr std::string_view kUsedSections[] = {
    ".debug_abbrev",      ".debug_line", ".debug_line_str", ".debug_str",
    ".debug_str_offsets", ".debug_addr", ".debug_rnglists", ".debug_ranges",
};

// Rounds up to a multiple of 8: 70 gives 72, and 64 stays 64.
std::size_t AlignedTo8(std::size_t offset) {
    return (offset + 7) & ~std::size_t{7};
}

}  // namespace

// One in-memory ELF image with its libelf and libdw handles. image is declared first so it is
// destroyed last, after dwarf_end and elf_end, which still read it. infoBytes is how much of
// .debug_info the image holds.
struct InflatedDwarf::View {
    std::unique_ptr<char[]> image;
    Elf* elf = nullptr;
    Dwarf* dwarf = nullptr;
    std::size_t infoBytes = 0;

    ~View() {
        if (dwarf != nullptr) {
            dwarf_end(dwarf);
        }
        if (elf != nullptr) {
            elf_end(elf);
        }
    }
};

// Only 64-bit little-endian files pass. ViewWith writes Elf64 structures into its image, and the
// compression header is skipped as an Elf64_Chdr.
std::unique_ptr<InflatedDwarf> InflatedDwarf::Open(Elf* elf) {
    GElf_Ehdr header;
    if (elf == nullptr || gelf_getehdr(elf, &header) == nullptr ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return nullptr;
    }
    // A section as the file holds it; none when it is missing or its compression is damaged.
    auto read = [&](std::string_view name) -> std::optional<Section> {
        GElf_Shdr sectionHeader;
        Elf_Scn* scn = SectionNamed(elf, name, &sectionHeader);
        // elf_rawdata gives the bytes as stored, without libelf decompressing them.
        Elf_Data* raw = scn != nullptr ? elf_rawdata(scn, nullptr) : nullptr;
        if (raw == nullptr || raw->d_buf == nullptr) {
            return std::nullopt;
        }
        Section section;
        section.name = name;
        section.stored = {static_cast<const char*>(raw->d_buf), raw->d_size};
        // An uncompressed section counts as fully ready, so Inflate returns at once for it and
        // readers use `stored` directly.
        section.size = raw->d_size;
        section.ready = raw->d_size;
        if ((sectionHeader.sh_flags & SHF_COMPRESSED) == 0) {
            return section;
        }
        GElf_Chdr compression;
        if (gelf_getchdr(scn, &compression) == nullptr || compression.ch_type != ELFCOMPRESS_ZLIB ||
            section.stored.size() < sizeof(Elf64_Chdr)) {
            return std::nullopt;
        }
        // The compressed stream follows the header, and ch_size is its inflated length.
        section.stored.remove_prefix(sizeof(Elf64_Chdr));
        section.size = compression.ch_size;
        section.ready = 0;
        section.compressed = true;
        // A ch_size beyond what zlib can expand the stored bytes to is rejected before anything is
        // allocated for it.
        if (section.size / kZlibMostExpansion > section.stored.size()) {
            return std::nullopt;
        }
        return section;
    };
    std::optional<Section> info = read(".debug_info");
    // Files whose .debug_info is stored plain are left to libdw.
    if (!info || !info->compressed) {
        return nullptr;
    }
    std::unique_ptr<InflatedDwarf> dwarf(new InflatedDwarf);
    dwarf->elf_ = elf;
    dwarf->info_ = std::move(*info);
    // .debug_aranges is optional here, but without it UnitAt never finds a unit.
    if (std::optional<Section> ranges = read(".debug_aranges")) {
        dwarf->ranges_ = std::move(*ranges);
    }
    // Missing sections are left out; only the lookups that need them fail.
    for (const std::string_view name : kUsedSections) {
        if (std::optional<Section> section = read(name)) {
            dwarf->used_.push_back(std::move(*section));
        }
    }
    return dwarf;
}

InflatedDwarf::~InflatedDwarf() = default;

// Inflates `section` until at least upTo bytes, clamped to its size, are ready. Example: for a
// size of 1000, a first call with 200 allocates all 1000 bytes, starts a streaming inflater and
// fills 200; a later call with 600 fills 400 more. Returns false when allocation or inflating
// throws, or when the stream ends short.
bool InflatedDwarf::Inflate(Section& section, std::size_t upTo) {
    upTo = std::min(upTo, section.size);
    if (section.ready >= upTo) {
        return true;
    }
    try {
        if (!section.bytes) {
            // Not cleared: a page is touched only once it is inflated into.
            section.bytes.reset(new char[section.size]);
            if (upTo == section.size) {
                // Wanted whole from the start: inflated at once, which is faster.
                if (!InflateZlibExactly(section.stored, section.bytes.get(), section.size)) {
                    section.bytes.reset();
                    return false;
                }
                section.ready = section.size;
                return true;
            }
            section.inflater = std::make_unique<ZlibInflater>(section.stored);
        }
        // The buffer is allocated once at full size, so bytes already placed in earlier views keep
        // their address as more is filled in.
        section.ready +=
            section.inflater->Fill(section.bytes.get() + section.ready, upTo - section.ready);
    } catch (const std::exception&) {
        return false;
    }
    return section.ready >= upTo;
}

void InflatedDwarf::ReadRanges() {
    // Without .debug_aranges, or when it cannot be inflated, units_ stays empty.
    if (ranges_.stored.empty() || !Inflate(ranges_, ranges_.size)) {
        return;
    }
    OptionsReader sets(
        {ranges_.compressed ? ranges_.bytes.get() : ranges_.stored.data(), ranges_.size});
    // Each set: its length, version, unit offset, address and segment sizes, then (start,
    // length) pairs from the first multiple of their size after the set's start, ended by a
    // pair of zeros. A damaged set ends the reading; the sets before it stay.
    try {
        while (sets.Remaining() > 0) {
            // A 32-bit length of 0xffffffff marks 64-bit DWARF. The real length follows in 8
            // bytes, making the length field 12 bytes long.
            std::uint64_t length = sets.U32();
            std::size_t lengthSize = 4;
            if (length == 0xffffffff) {
                length = sets.U64();
                lengthSize = 12;
            }
            // The set is read through its own sub-reader, so `continue` leaves `sets` at the next
            // set.
            OptionsReader set(sets.Bytes(length));
            set.U16();  // version
            const std::uint64_t unit = lengthSize == 12 ? set.U64() : set.U32();
            const std::size_t addressSize = set.U8();
            const std::size_t segmentSize = set.U8();
            // Sets with other address sizes, or with segments, are skipped whole.
            if ((addressSize != 4 && addressSize != 8) || segmentSize != 0) {
                continue;
            }
            const std::size_t pair = 2 * addressSize;
            const std::size_t header = lengthSize + set.Position();
            // Pairs start at a multiple of the pair size from the set's start. With 32-bit DWARF
            // and 8-byte addresses the header is 12 bytes and a pair is 16, so 4 bytes are
            // skipped.
            set.Skip((header + pair - 1) / pair * pair - header);
            auto address = [&] { return addressSize == 8 ? set.U64() : set.U32(); };
            while (set.Remaining() >= pair) {
                const std::uint64_t start = address();
                const std::uint64_t size = address();
                if (start == 0 && size == 0) {
                    break;
                }
                // Each range is half-open: [start, start + size).
                units_.push_back({start, start + size, unit});
            }
        }
    } catch (const EOptionsFormatError&) {
    }
    // Sorted by start so that UnitAt can binary-search.
    std::sort(units_.begin(), units_.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
}

bool InflatedDwarf::UnitAt(std::uint64_t address, Dwarf_Die* unit) {
    // Read on first use, so Open stays cheap.
    if (!rangesRead_) {
        rangesRead_ = true;
        ReadRanges();
    }
    // Finds the last range starting at or before `address`, then checks that range's end. With
    // ranges starting at 0x1000 and 0x1200, address 0x1250 lands on the second. Where ranges
    // overlap, only that last one is checked.
    auto range =
        std::upper_bound(units_.begin(), units_.end(), address,
                         [](std::uint64_t value, const Range& r) { return value < r.start; });
    if (range == units_.begin() || address >= (--range)->end) {
        return false;
    }
    // The unit's length: 4 bytes, or 0xffffffff and 8 bytes in 64-bit DWARF.
    const std::uint64_t offset = range->unit;
    // 12 bytes cover the longest length field, and Inflate clamps the request to the section's
    // size.
    if (offset > info_.size || !Inflate(info_, offset + 12)) {
        return false;
    }
    std::uint64_t unitEnd = 0;
    try {
        OptionsReader header({info_.bytes.get() + offset, info_.ready - offset});
        const std::uint64_t length = header.U32();
        // unitEnd counts the length field itself, which is 4 bytes, or 12 in 64-bit DWARF.
        unitEnd = length == 0xffffffff ? offset + 12 + header.U64() : offset + 4 + length;
    } catch (const EOptionsFormatError&) {
        return false;
    }
    // unitEnd < offset catches a length whose sum wrapped.
    if (unitEnd > info_.size || unitEnd < offset) {
        return false;
    }
    // The view must hold the unit through its end for libdw to read it.
    Dwarf* dwarf = ViewWith(unitEnd);
    Dwarf_Off next = 0;
    std::size_t headerSize = 0;
    // dwarf_nextcu gives the size of the unit header, and the unit's DIE follows that header.
    return dwarf != nullptr &&
           dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0 &&
           dwarf_offdie(dwarf, offset + headerSize, unit) != nullptr;
}

Dwarf* InflatedDwarf::ViewWith(std::size_t infoBytes) {
    // The newest view is the largest, so it is the only one worth checking.
    if (!views_.empty() && views_.back()->infoBytes >= infoBytes) {
        return views_.back()->dwarf;
    }
    // A unit further on makes a view at least twice as large: a few views serve a whole report.
    std::size_t wanted =
        views_.empty() ? infoBytes : std::max(infoBytes, 2 * views_.back()->infoBytes);
    // Example: if the last view holds 1 MiB and the unit ends at 1.2 MiB, 2 MiB are asked for.
    // Near the section's end less may be ready, which is enough as long as it covers infoBytes.
    Inflate(info_, wanted);
    wanted = std::min(wanted, info_.ready);
    if (wanted < infoBytes) {
        return nullptr;
    }

    // The image: ELF header, the sections, their names, the section headers.
    struct Part {
        std::string_view name;
        const char* bytes;
        std::size_t size;
        std::size_t offset = 0;
    };
    // .debug_info goes in only up to `wanted` bytes; units beyond that are absent from this view.
    std::vector<Part> parts{{".debug_info", info_.bytes.get(), wanted}};
    for (Section& section : used_) {
        // A section that cannot be inflated is left out; what needs it fails in libdw.
        if (Inflate(section, section.size)) {
            parts.push_back({section.name,
                             section.compressed ? section.bytes.get() : section.stored.data(),
                             section.size});
        }
    }
    // The name table starts with a NUL so that offset 0 is the empty name of the null section 0.
    std::string names(1, '\0');
    std::vector<std::size_t> nameOffsets;
    for (const Part& part : parts) {
        nameOffsets.push_back(names.size());
        names.append(part.name).push_back('\0');
    }
    const std::size_t namesName = names.size();
    names.append(".shstrtab").push_back('\0');
    // Layout: the Elf64 header, each part at the next 8-aligned offset, the name table right after
    // the last part, then the 8-aligned section header table.
    std::size_t size = sizeof(Elf64_Ehdr);
    for (Part& part : parts) {
        part.offset = AlignedTo8(size);
        size = part.offset + part.size;
    }
    const std::size_t namesOffset = size;
    const std::size_t headersOffset = AlignedTo8(namesOffset + names.size());
    // There are two sections more than parts: the null section 0 first and .shstrtab last. Hence
    // e_shstrndx is sectionCount − 1, and part i sits at index i + 1.
    const std::size_t sectionCount = parts.size() + 2;
    size = headersOffset + sectionCount * sizeof(Elf64_Shdr);

    auto view = std::make_unique<View>();
    view->image.reset(new char[size]);
    char* image = view->image.get();
    GElf_Ehdr original;
    gelf_getehdr(elf_, &original);
    Elf64_Ehdr header{};
    // e_ident is copied from the file, so the image keeps its class and byte order.
    std::memcpy(header.e_ident, original.e_ident, EI_NIDENT);
    header.e_type = original.e_type;
    header.e_machine = original.e_machine;
    header.e_version = EV_CURRENT;
    header.e_shoff = headersOffset;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = static_cast<Elf64_Half>(sectionCount);
    header.e_shstrndx = static_cast<Elf64_Half>(sectionCount - 1);
    std::memcpy(image, &header, sizeof header);
    std::vector<Elf64_Shdr> sections(sectionCount, Elf64_Shdr{});
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::memcpy(image + parts[i].offset, parts[i].bytes, parts[i].size);
        Elf64_Shdr& section = sections[i + 1];
        section.sh_name = static_cast<Elf64_Word>(nameOffsets[i]);
        section.sh_type = SHT_PROGBITS;
        section.sh_offset = parts[i].offset;
        section.sh_size = parts[i].size;
        section.sh_addralign = 1;
    }
    std::memcpy(image + namesOffset, names.data(), names.size());
    Elf64_Shdr& namesSection = sections.back();
    namesSection.sh_name = static_cast<Elf64_Word>(namesName);
    namesSection.sh_type = SHT_STRTAB;
    namesSection.sh_offset = namesOffset;
    namesSection.sh_size = names.size();
    namesSection.sh_addralign = 1;
    std::memcpy(image + headersOffset, sections.data(), sectionCount * sizeof(Elf64_Shdr));

    view->infoBytes = wanted;
    // elf_memory reads the image in place, and View keeps the image alive as long as the handles.
    view->elf = elf_memory(image, size);
    if (view->elf == nullptr) {
        // On failure the new view is dropped and nothing is kept, so a later call builds it again.
        return nullptr;
    }
    view->dwarf = dwarf_begin_elf(view->elf, DWARF_C_READ, nullptr);
    if (view->dwarf == nullptr) {
        return nullptr;
    }
    views_.push_back(std::move(view));
    return views_.back()->dwarf;
}

}  // namespace rudevudid::capture
