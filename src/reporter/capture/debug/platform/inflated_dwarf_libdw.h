#pragma once

#include <elfutils/libdw.h>
#include <gelf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/config/storage/zlib_data.h"

namespace rudevudid::capture {

// The DWARF of a file whose debug sections are compressed (as Debian's separate debug files
// are), inflated only as far as the lookups need. libdw inflates every compressed section of a
// file when it opens it: megabytes of location lists and of units that a report never reads.
// Here `.debug_aranges` leads to the unit of an address, and `.debug_info` is inflated up to the
// end of that unit; the sections its names, lines and ranges use are inflated whole, and the
// location lists not at all. libdw reads them from an ELF image in memory that holds only these
// sections.
class InflatedDwarf {
  public:
    // Null unless `elf` (which must outlive the result) is a 64-bit little-endian file whose
    // `.debug_info` is zlib-compressed; libdw maps other files as they are.
    static std::unique_ptr<InflatedDwarf> Open(Elf* elf);
    ~InflatedDwarf();
    InflatedDwarf(const InflatedDwarf&) = delete;
    InflatedDwarf& operator=(const InflatedDwarf&) = delete;

    // The compile unit whose `.debug_aranges` entry covers `address` (a DWARF address), false
    // when none does or the unit cannot be read. Its Dwarf lives as long as this object.
    bool UnitAt(std::uint64_t address, Dwarf_Die* unit);

  private:
    struct Section {
        std::string name;
        std::string_view stored;  // as the file holds it
        std::size_t size = 0;     // inflated
        bool compressed = false;
        std::unique_ptr<char[]> bytes;  // inflated so far, `ready` bytes of `size`
        std::size_t ready = 0;
        std::unique_ptr<ZlibInflater> inflater;
    };
    struct View;
    struct Range {
        std::uint64_t start;
        std::uint64_t end;
        std::uint64_t unit;  // offset in .debug_info
    };

    InflatedDwarf() = default;
    bool Inflate(Section& section, std::size_t upTo);
    void ReadRanges();
    Dwarf* ViewWith(std::size_t infoBytes);

    Elf* elf_ = nullptr;
    Section info_;
    Section ranges_;             // .debug_aranges
    std::vector<Section> used_;  // the other sections that names, lines and ranges need
    bool rangesRead_ = false;
    std::vector<Range> units_;  // sorted by start
    // Each larger view is made anew; the earlier ones stay, since units read through them are
    // kept by their users.
    std::vector<std::unique_ptr<View>> views_;
};

}  // namespace rudevudid::capture
