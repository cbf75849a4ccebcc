#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reporter/capture/debug/debug_data_writer.h"
#include "reporter/capture/debug/elf_symbols.h"

namespace rudevudid::capture {

// What DWARF tells of one address: its outermost frame's range, and the calls inlined there,
// innermost first.
struct DwarfLocation {
    SourceRange range;
    std::vector<InlinedFrame> inlined;
};

// The DWARF of one ELF file, from the file itself or from its separate debug file (found on this
// machine by build id under the debug folders, or through `.gnu_debuglink`; a debug file whose
// build id or checksum does not match is not used). Compressed debug sections are inflated only
// as far as the lookups need. Not thread-safe: one user at a time.
//
// The only way into libdw: the implementation (platform/dwarf_module_libdw.cpp) keeps every
// libdw and libelf type behind this class, so that the resolution of a module with its own debug
// data, and everything else that only asks for answers, never touches them.
class CompileUnitSource;

class DwarfModule {
  public:
    // Opens `path`. `debugFolders` is the search path for separate debug files in libdwfl's form
    // (folders separated by ":"; the default looks beside the file, in its ".debug" folder and
    // under /usr/lib/debug). Never throws; a file without usable DWARF gives valid() == false.
    explicit DwarfModule(const std::string& path, const std::string& debugFolders = {});
    ~DwarfModule();
    DwarfModule(const DwarfModule&) = delete;
    DwarfModule& operator=(const DwarfModule&) = delete;

    bool valid() const;

    // The link-time address of the ELF header: DWARF address minus this is the offset from the
    // load base.
    std::uint64_t imageBase() const { return imageBase_; }

    // Every source range of the file and every inline range, each sorted by start (offsets
    // from the load base); no symbol-only functions.
    DebugTables AllTables();

    // The range containing `offset` (from the load base) with the calls inlined there, or
    // nullopt.
    std::optional<DwarfLocation> Lookup(std::uint64_t offset);

  private:
    std::optional<DwarfLocation> Answer(std::uint64_t offset);
    // Names the ranges that DWARF left without a procedure from the symbol table, gives
    // padding to the function before it and drops the rest. Leaves the ranges sorted and
    // without overlaps, DWARF's functions taking precedence.
    void NameUnnamed(std::vector<SourceRange>& ranges);

    struct Session;
    std::unique_ptr<Session> session_;
    std::uint64_t imageBase_ = 0;
    std::uint64_t codeStart_ = 0;
    std::string path_;
    std::optional<std::optional<TRurudoFunctionsList>> symbols_;
    // A compile unit as lookups need it: its source and its outermost ranges.
    struct CachedUnit {
        std::unique_ptr<CompileUnitSource> source;
        std::vector<SourceRange> ranges;
    };
    std::map<std::uint64_t, CachedUnit> unitCache_;
    // Every answer given: a stack names the same return addresses again and again, and telling
    // the inlined calls at one walks its unit's functions.
    std::unordered_map<std::uint64_t, std::optional<DwarfLocation>> answers_;
};

}  // namespace rudevudid::capture
