/*
 * Finds which function, source file and line a module-relative code offset belongs to, reading the
 * module's DWARF through libdwfl with the local-only debug file search. A Session owns the libdwfl
 * handle and the module. When the DWARF sections are compressed, it also owns a separately opened
 * copy that is inflated piece by piece. The constructor fills the Session, and valid() tells
 * whether either DWARF source was found. Lookup answers one offset through the compile unit
 * covering it, caching the answer and each unit's tables, while AllTables builds the tables of
 * every unit at once. Both let NameUnnamed name line rows outside any DWARF function from the ELF
 * symbols.
 */
#include "reporter/capture/debug/dwarf_module.h"

#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "reporter/capture/debug/covering_range.h"
#include "reporter/capture/debug/function_names.h"
#include "reporter/capture/debug/platform/debug_file_search_libdw.h"
#include "reporter/capture/debug/platform/dwarf_source_ranges_libdw.h"
#include "reporter/capture/debug/platform/elf_layout_libelf.h"
#include "reporter/capture/debug/platform/inflated_dwarf_libdw.h"

namespace rudevudid::capture {

// Everything opened for one module. debugFoldersText points into debugFolders and is handed to
// libdwfl and to the debug file search, so the string must not change while dwfl lives.
struct DwarfModule::Session {
    std::string debugFolders;
    char* debugFoldersText = nullptr;
    Dwfl_Callbacks callbacks{};
    Dwfl* dwfl = nullptr;
    Dwfl_Module* module = nullptr;
    Dwarf* dwarf = nullptr;  // libdwfl's, of the whole file
    // The file that holds the DWARF, opened apart from libdwfl, and its DWARF inflated piece by
    // piece when its sections are compressed.
    int debugDescriptor = -1;
    Elf* debugElf = nullptr;
    std::unique_ptr<InflatedDwarf> inflated;

    // Released in reverse order of opening: the inflated DWARF was opened over debugElf, debugElf
    // over the descriptor, and libdwfl's own files go last with dwfl.
    ~Session() {
        inflated.reset();
        if (debugElf != nullptr) {
            elf_end(debugElf);
        }
        if (debugDescriptor >= 0) {
            close(debugDescriptor);
        }
        if (dwfl != nullptr) {
            dwfl_end(dwfl);
        }
    }

    // Asks libdwfl once and keeps the result, discarding the load bias; stays null while there is
    // no module or libdwfl finds no DWARF.
    Dwarf* WholeDwarf() {
        if (dwarf == nullptr && module != nullptr) {
            GElf_Addr bias = 0;
            dwarf = dwfl_module_getdwarf(module, &bias);
        }
        return dwarf;
    }

    // Opens the file that holds the module's DWARF, the module itself or its separate debug
    // file, where its sections are compressed; libdwfl maps any other as it is.
    void OpenCompressed(Elf* moduleElf, const std::string& path) {
        GElf_Shdr info;
        // The module carries its own DWARF: only compressed sections are opened here, by the
        // module's own path.
        if (SectionNamed(moduleElf, ".debug_info", &info) != nullptr) {
            if ((info.sh_flags & SHF_COMPRESSED) == 0) {
                return;
            }
            debugDescriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } else {
            // No DWARF in the module: its separate debug file is searched the same way libdwfl
            // searches it, with the module's path as both name and file name; the result is used
            // as a descriptor, negative when nothing was found, and the found name is not needed.
            GElf_Word checksum = 0;
            const char* link = dwelf_elf_gnu_debuglink(moduleElf, &checksum);
            void* folders = debugFoldersText;
            char* found = nullptr;
            debugDescriptor = FindLocalDebugFile(module, &folders, path.c_str(), 0, path.c_str(),
                                                 link, checksum, &found);
            std::free(found);
        }
        if (debugDescriptor < 0) {
            return;
        }
        debugElf = elf_begin(debugDescriptor, ELF_C_READ_MMAP, nullptr);
        inflated = InflatedDwarf::Open(debugElf);
        if (!inflated) {
            // Not compressed: libdwfl opens and maps it again, as it is.
            elf_end(debugElf);
            debugElf = nullptr;
            close(debugDescriptor);
            debugDescriptor = -1;
        }
    }
};

DwarfModule::DwarfModule(const std::string& path, const std::string& debugFolders)
    : session_(std::make_unique<Session>()), path_(path) {
    Session& session = *session_;
    session.debugFolders = debugFolders;
    // Build-id lookup for the ELF, the local-only debug search, and offline section addresses, as
    // the module is reported from a file rather than a running process.
    session.callbacks.find_elf = dwfl_build_id_find_elf;
    session.callbacks.find_debuginfo = FindLocalDebugFile;
    session.callbacks.section_address = dwfl_offline_section_address;
    // With no folders debuginfo_path stays null and libdwfl uses its default path.
    if (!session.debugFolders.empty()) {
        session.debugFoldersText = session.debugFolders.data();
        session.callbacks.debuginfo_path = &session.debugFoldersText;
    }
    session.dwfl = dwfl_begin(&session.callbacks);
    // On this or any later failure the object keeps no DWARF and valid() returns false.
    if (session.dwfl == nullptr) {
        return;
    }
    dwfl_report_begin(session.dwfl);
    // Descriptor -1 lets libdwfl open the file itself; the path also serves as the module's name.
    session.module = dwfl_report_offline(session.dwfl, path.c_str(), path.c_str(), -1);
    dwfl_report_end(session.dwfl, nullptr, nullptr);
    if (session.module == nullptr) {
        return;
    }
    // The search path reaches the debug file search through the module's user data.
    void** userData = nullptr;
    dwfl_module_info(session.module, &userData, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    // With empty folders this stores null, which the search takes as the default path, matching
    // debuginfo_path.
    if (userData != nullptr) {
        *userData = session.debugFoldersText;
    }
    GElf_Addr bias = 0;
    Elf* moduleElf = dwfl_module_getelf(session.module, &bias);
    // imageBase_ turns callers' offsets into DWARF addresses; codeStart_ makes the unit tables
    // drop line rows and function ranges below it.
    const ElfLayout layout = ReadElfLayout(moduleElf);
    imageBase_ = layout.imageBase;
    codeStart_ = layout.codeStart;
    session.OpenCompressed(moduleElf, path);
    // Without a compressed copy, libdwfl's DWARF is loaded now so that valid() can report it.
    if (!session.inflated) {
        session.WholeDwarf();
    }
}

DwarfModule::~DwarfModule() = default;

bool DwarfModule::valid() const {
    return session_->inflated != nullptr || session_->dwarf != nullptr;
}

namespace {

auto ByStart = [](const auto& a, const auto& b) { return a.start < b.start; };

// Sorts ranges and cuts away what an earlier range already covers.
template <typename Range>
std::vector<Range> WithoutOverlaps(std::vector<Range> ranges) {
    // Stable, so of ranges with the same start the one given first survives. Kept ranges start at
    // or after the previous end, so the last kept end is the furthest covered. Example: [0,10),
    // [5,20), [8,9) keeps [0,10) and [10,20); [8,9) would start at 20, past its end, and is
    // dropped.
    std::stable_sort(ranges.begin(), ranges.end(), ByStart);
    std::vector<Range> kept;
    kept.reserve(ranges.size());
    for (Range& range : ranges) {
        if (!kept.empty()) {
            range.start = std::max(range.start, kept.back().end);
        }
        if (range.end > range.start) {
            kept.push_back(std::move(range));
        }
    }
    return kept;
}

}  // namespace

DebugTables DwarfModule::AllTables() {
    DebugTables all;
    Dwarf* dwarf = session_->WholeDwarf();
    if (dwarf == nullptr) {
        return all;
    }
    Dwarf_Off offset = 0;
    Dwarf_Off next = 0;
    std::size_t headerSize = 0;
    // Walks every unit header; the unit's DIE follows its header at offset + headerSize, and units
    // whose DIE cannot be read are skipped.
    while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        if (dwarf_offdie(dwarf, offset + headerSize, &unit) != nullptr) {
            // true asks for inline ranges too; all addresses come out relative to imageBase_.
            DebugTables tables = CompileUnitSource(&unit, imageBase_, codeStart_).Tables(true);
            all.ranges.insert(all.ranges.end(), std::make_move_iterator(tables.ranges.begin()),
                              std::make_move_iterator(tables.ranges.end()));
            all.inlines.insert(all.inlines.end(), std::make_move_iterator(tables.inlines.begin()),
                               std::make_move_iterator(tables.inlines.end()));
        }
        offset = next;
    }
    // Naming runs once over all units, so code described by several units is cut to its first
    // description.
    NameUnnamed(all.ranges);
    all.inlines = WithoutOverlaps(std::move(all.inlines));
    return all;
}

void DwarfModule::NameUnnamed(std::vector<SourceRange>& ranges) {
    std::vector<SourceRange> named;
    std::vector<SourceRange> unnamed;
    for (SourceRange& range : ranges) {
        (range.procedure.empty() ? unnamed : named).push_back(std::move(range));
    }
    // Functions that share their code (constructor and destructor variants, identical copies
    // from several units) describe it more than once: the first description is kept.
    named = WithoutOverlaps(std::move(named));
    // Symbols are read only when some range needs a name, once per module, and reused by later
    // calls.
    if (!unnamed.empty() && !symbols_) {
        symbols_ = ReadFunctionSymbols(path_, SymbolTable::Full, 0);
    }
    const std::vector<TRurudoFunctionInfo> noSymbols;
    const std::vector<TRurudoFunctionInfo>& symbols =
        symbols_ && *symbols_ ? (*symbols_)->functions() : noSymbols;

    // Rows outside every function's DWARF take the name of the symbol they lie in, and only
    // its extent. Rows in no symbol are padding: up to the next 16-byte boundary they belong to
    // the function right before them, the rest is left out.
    std::vector<SourceRange> pieces;
    auto addPiece = [&](const SourceRange& row, std::uint64_t low, std::uint64_t high,
                        const TRurudoFunctionInfo* symbol, const SourceRange* before) {
        // A padding piece clamped to an aligned low may still come out empty; the final
        // WithoutOverlaps drops it.
        if (low >= high) {
            return;
        }
        if (symbol != nullptr) {
            FunctionName name = SplitSymbolName(symbol->name.c_str());
            pieces.push_back({low, high, row.unit, std::move(name.className),
                              std::move(name.procedure), row.line, 0});
        } else if (before != nullptr && before->end == low) {
            // Rounds low up to a multiple of 16: padding after a function ending at 0x1234 runs to
            // 0x1240; after one ending at 0x1240 it is empty.
            high = std::min(high, (low + 15) & ~std::uint64_t{15});
            pieces.push_back({low, high, row.unit, before->className, before->procedure, row.line,
                              before->procedureLine});
        }
    };
    for (SourceRange& range : unnamed) {
        // First named range ending after the unnamed one starts; named has no overlaps, so its
        // ends ascend and the search holds.
        auto firstNamed = std::upper_bound(
            named.begin(), named.end(), range.start,
            [](std::uint64_t value, const SourceRange& other) { return value < other.end; });
        std::uint64_t low = range.start;
        // Visits each gap between named ranges inside the unnamed range; other is the named range
        // closing the gap, before the one opening it.
        for (auto other = firstNamed; low < range.end; ++other) {
            const std::uint64_t gapEnd =
                other == named.end() ? range.end : std::min(range.end, other->start);
            const SourceRange* before = other == named.begin() ? nullptr : &*(other - 1);
            // Last symbol starting at or before low, else the first symbol; both searches need
            // functions() sorted by address.
            auto symbol = std::upper_bound(symbols.begin(), symbols.end(), low,
                                           [](std::uint64_t value, const TRurudoFunctionInfo& f) {
                                               return value < f.address;
                                           });
            if (symbol != symbols.begin()) {
                --symbol;
            }
            // Splits the gap along the symbols: space before a symbol is padding, the rest belongs
            // to the symbol up to its end, a zero-size symbol counting as one byte.
            for (; low < gapEnd; ++symbol) {
                if (symbol == symbols.end()) {
                    addPiece(range, low, gapEnd, nullptr, before);
                    break;
                }
                const std::uint64_t symbolEnd =
                    symbol->address + static_cast<std::uint64_t>(std::max(symbol->size, 1));
                if (symbolEnd <= low) {
                    continue;
                }
                if (symbol->address > low) {
                    addPiece(range, low, std::min(gapEnd, symbol->address), nullptr, before);
                    low = symbol->address;
                }
                const std::uint64_t high = std::min(gapEnd, symbolEnd);
                addPiece(range, low, high, &*symbol, nullptr);
                low = high;
            }
            if (other == named.end()) {
                break;
            }
            // Jumps past the named range; if it began before low, the gap before it was empty.
            low = std::max(low, other->end);
        }
    }
    // Named ranges precede the pieces, so on an equal start the stable sort keeps the named one.
    named.insert(named.end(), std::make_move_iterator(pieces.begin()),
                 std::make_move_iterator(pieces.end()));
    ranges = WithoutOverlaps(std::move(named));
}

// Each offset is answered once, failures included, so later lookups of the same address cost only
// a map search.
std::optional<DwarfLocation> DwarfModule::Lookup(std::uint64_t offset) {
    auto answered = answers_.find(offset);
    if (answered == answers_.end()) {
        answered = answers_.emplace(offset, Answer(offset)).first;
    }
    return answered->second;
}

std::optional<DwarfLocation> DwarfModule::Answer(std::uint64_t offset) {
    Dwarf_Die unit;
    const std::uint64_t address = offset + imageBase_;
    // When the inflated copy is open it is the only DWARF searched for the unit covering the
    // address.
    if (session_->inflated ? !session_->inflated->UnitAt(address, &unit)
                           : session_->dwarf == nullptr ||
                                 dwarf_addrdie(session_->dwarf, address, &unit) == nullptr) {
        return std::nullopt;
    }
    // Units are keyed by their DIE offset, so each unit's source and named ranges are built once
    // and shared by every offset in it.
    const std::uint64_t key = dwarf_dieoffset(&unit);
    auto cached = unitCache_.find(key);
    if (cached == unitCache_.end()) {
        CachedUnit cachedUnit;
        cachedUnit.source = std::make_unique<CompileUnitSource>(&unit, imageBase_, codeStart_);
        // A lookup tells the calls inlined at its own address alone: telling those of the
        // whole unit costs more than the unit's lines.
        cachedUnit.ranges = cachedUnit.source->Tables(false).ranges;
        NameUnnamed(cachedUnit.ranges);
        cached = unitCache_.emplace(key, std::move(cachedUnit)).first;
    }
    // The cached ranges hold offsets relative to imageBase_, so the caller's offset is searched as
    // it is.
    const SourceRange* range = CoveringRange(cached->second.ranges, offset);
    if (range == nullptr) {
        return std::nullopt;
    }
    // Inline frames are worked out per offset, once each thanks to Lookup's cache.
    return DwarfLocation{*range, cached->second.source->InlinedAt(offset)};
}

}  // namespace rudevudid::capture
