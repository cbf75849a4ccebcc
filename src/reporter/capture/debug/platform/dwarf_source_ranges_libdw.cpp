#include "reporter/capture/debug/platform/dwarf_source_ranges_libdw.h"

#include <dwarf.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

namespace rudevudid::capture {
namespace {

// One row of the line table, from its address to the next row's.
struct LineRow {
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    const char* file = nullptr;
    int line = 0;
    // The row shares its address with the end of a sequence. libdw sorts the end first, so the
    // row may be the ending sequence's last, empty row, and its extent up to the next row is
    // then made up; only a function's own range can bound it.
    bool atSequenceEnd = false;
};

// A call inlined into a function body, or into another inlined call: where the call stands
// (file and line in its caller), the code it occupies and the calls inlined into it in turn.
struct InlinedCall {
    Dwarf_Die die;
    std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> ranges;  // [low, high)
    const char* file = nullptr;
    int line = 0;
    std::vector<InlinedCall> calls;
    // The inlined function, read on first use: its name, class and declaration line.
    mutable bool described = false;
    mutable const char* procedure = nullptr;
    mutable std::string className;
    mutable int declared = 0;

    bool Contains(Dwarf_Addr address) const {
        return std::any_of(ranges.begin(), ranges.end(), [address](const auto& range) {
            return address >= range.first && address < range.second;
        });
    }
};

struct Function {
    Dwarf_Die die;
    std::vector<InlinedCall> calls;  // inlined directly into the body, without the calls
                                     // inlined into them
};

std::string BaseName(const char* path) {
    if (path == nullptr) {
        return {};
    }
    std::string text(path);
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::vector<LineRow> ReadLineRows(Dwarf_Die* compileUnit, Dwarf_Addr codeStart) {
    std::vector<LineRow> rows;
    Dwarf_Lines* lines = nullptr;
    std::size_t count = 0;
    if (dwarf_getsrclines(compileUnit, &lines, &count) != 0) {
        return rows;
    }
    Dwarf_Addr lastSequenceEnd = 0;
    bool anySequenceEnd = false;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        Dwarf_Line* row = dwarf_onesrcline(lines, i);
        Dwarf_Line* next = dwarf_onesrcline(lines, i + 1);
        bool endSequence = false;
        Dwarf_Addr low = 0;
        Dwarf_Addr high = 0;
        int line = 0;
        if (row != nullptr && dwarf_lineendsequence(row, &endSequence) == 0 && endSequence &&
            dwarf_lineaddr(row, &low) == 0) {
            lastSequenceEnd = low;
            anySequenceEnd = true;
            continue;
        }
        if (row == nullptr || next == nullptr || endSequence || dwarf_lineaddr(row, &low) != 0 ||
            dwarf_lineaddr(next, &high) != 0 || dwarf_lineno(row, &line) != 0 || high <= low ||
            low < codeStart) {
            continue;
        }
        const char* file = dwarf_linesrc(row, nullptr, nullptr);
        // Rows of line 0 mark code that the compiler made up; it belongs to the line before.
        if (line == 0) {
            if (!rows.empty() && rows.back().high == low) {
                rows.back().high = high;
            }
            continue;
        }
        const bool atSequenceEnd = anySequenceEnd && lastSequenceEnd == low;
        if (!atSequenceEnd && !rows.empty() && rows.back().high == low &&
            rows.back().line == line && rows.back().file == file) {
            rows.back().high = high;
            continue;
        }
        rows.push_back({low, high, file, line, atSequenceEnd});
    }
    std::sort(rows.begin(), rows.end(),
              [](const LineRow& a, const LineRow& b) { return a.low < b.low; });
    return rows;
}

template <typename Visit>
void ForEachRange(Dwarf_Die* die, Visit visit) {
    Dwarf_Addr base = 0;
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    for (std::ptrdiff_t offset = 0; (offset = dwarf_ranges(die, offset, &base, &low, &high)) > 0;) {
        if (high > low) {
            visit(low, high);
        }
    }
}

// Walks a function body (or an inlined call) for the calls inlined into it; nested blocks are
// looked into, and with `nested` each inlined call for the calls inlined into it.
void CollectInlinedCalls(Dwarf_Die* parent, Dwarf_Files* files, std::vector<InlinedCall>& calls,
                         bool nested, int depth = 0) {
    Dwarf_Die child;
    if (depth > 64 || dwarf_child(parent, &child) != 0) {
        return;
    }
    do {
        const int tag = dwarf_tag(&child);
        if (tag == DW_TAG_inlined_subroutine) {
            InlinedCall call;
            call.die = child;
            Dwarf_Attribute attribute;
            Dwarf_Word fileIndex = 0;
            Dwarf_Word line = 0;
            if (files != nullptr &&
                dwarf_formudata(dwarf_attr(&child, DW_AT_call_file, &attribute), &fileIndex) == 0) {
                call.file = dwarf_filesrc(files, fileIndex, nullptr, nullptr);
            }
            dwarf_formudata(dwarf_attr(&child, DW_AT_call_line, &attribute), &line);
            call.line = static_cast<int>(line);
            ForEachRange(&child, [&](Dwarf_Addr low, Dwarf_Addr high) {
                call.ranges.emplace_back(low, high);
            });
            if (call.file != nullptr && call.line > 0 && !call.ranges.empty()) {
                if (nested) {
                    CollectInlinedCalls(&child, files, call.calls, nested, depth + 1);
                }
                calls.push_back(std::move(call));
            }
        } else if (tag == DW_TAG_lexical_block || tag == DW_TAG_try_block ||
                   tag == DW_TAG_catch_block) {
            CollectInlinedCalls(&child, files, calls, nested, depth + 1);
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

// The chain of inlined calls that `address` runs in, outermost first.
std::vector<const InlinedCall*> InlinedChain(const std::vector<InlinedCall>& calls,
                                             Dwarf_Addr address) {
    std::vector<const InlinedCall*> chain;
    const std::vector<InlinedCall>* level = &calls;
    for (bool found = true; found;) {
        found = false;
        for (const InlinedCall& call : *level) {
            if (call.Contains(address)) {
                chain.push_back(&call);
                level = &call.calls;
                found = true;
                break;
            }
        }
    }
    return chain;
}

// Every boundary of the inlined calls' code within [low, high).
void AddInlinedCuts(const std::vector<InlinedCall>& calls, Dwarf_Addr low, Dwarf_Addr high,
                    std::vector<Dwarf_Addr>& cuts) {
    for (const InlinedCall& call : calls) {
        for (const auto& [callLow, callHigh] : call.ranges) {
            if (callHigh > low && callLow < high) {
                cuts.push_back(std::clamp(callLow, low, high));
                cuts.push_back(std::clamp(callHigh, low, high));
            }
        }
        AddInlinedCuts(call.calls, low, high, cuts);
    }
}

// Walks the unit's tree: the enclosing class of every function declaration, and the functions
// that have code.
class UnitWalker {
  public:
    explicit UnitWalker(Dwarf_Files* files) : files_(files) {}

    void Walk(Dwarf_Die* parent, const std::string& enclosingClass, int depth) {
        if (depth > 64) {
            return;
        }
        Dwarf_Die child;
        if (dwarf_child(parent, &child) != 0) {
            return;
        }
        do {
            const int tag = dwarf_tag(&child);
            switch (tag) {
                case DW_TAG_class_type:
                case DW_TAG_structure_type:
                case DW_TAG_union_type: {
                    const char* name = dwarf_diename(&child);
                    Walk(&child, name != nullptr ? name : "", depth + 1);
                    break;
                }
                case DW_TAG_namespace:
                    Walk(&child, "", depth + 1);
                    break;
                case DW_TAG_subprogram:
                    classOf_[dwarf_dieoffset(&child)] = enclosingClass;
                    if (dwarf_hasattr(&child, DW_AT_low_pc) ||
                        dwarf_hasattr(&child, DW_AT_ranges)) {
                        Function function{child, {}};
                        CollectInlinedCalls(&child, files_, function.calls, false);
                        functions_.push_back(std::move(function));
                    }
                    // Local classes (lambdas among them) are declared inside function bodies.
                    Walk(&child, "", depth + 1);
                    break;
                case DW_TAG_lexical_block:
                    Walk(&child, enclosingClass, depth + 1);
                    break;
                default:
                    break;
            }
        } while (dwarf_siblingof(&child, &child) == 0);
    }

    // The innermost class around the declaration that a function's code belongs to.
    std::string ClassOf(Dwarf_Die* function) {
        Dwarf_Die current = *function;
        for (int hop = 0; hop < 8; ++hop) {
            Dwarf_Attribute attribute;
            Dwarf_Die target;
            Dwarf_Attribute* reference = dwarf_attr(&current, DW_AT_specification, &attribute);
            if (reference == nullptr) {
                reference = dwarf_attr(&current, DW_AT_abstract_origin, &attribute);
            }
            if (reference == nullptr || dwarf_formref_die(reference, &target) == nullptr) {
                break;
            }
            current = target;
        }
        auto found = classOf_.find(dwarf_dieoffset(&current));
        return found == classOf_.end() ? std::string() : found->second;
    }

    std::vector<Function>& functions() { return functions_; }
    Dwarf_Files* files() const { return files_; }

  private:
    Dwarf_Files* files_;
    std::unordered_map<Dwarf_Off, std::string> classOf_;
    std::vector<Function> functions_;
};

template <typename Interval>
const Interval* Covering(const std::vector<Interval>& sorted, Dwarf_Addr address) {
    auto after = std::upper_bound(
        sorted.begin(), sorted.end(), address,
        [](Dwarf_Addr value, const Interval& interval) { return value < interval.low; });
    if (after == sorted.begin()) {
        return nullptr;
    }
    const Interval& candidate = *(after - 1);
    return address < candidate.high ? &candidate : nullptr;
}

// The frames of the functions inlined along `chain` (outermost first), innermost first: each
// stands at the call inlined into it, the innermost at the line `row` runs.
std::vector<InlinedFrame> InlinedFrames(const std::vector<const InlinedCall*>& chain,
                                        const LineRow* row, UnitWalker& walker) {
    std::vector<InlinedFrame> frames;
    for (std::size_t i = chain.size(); i-- > 0;) {
        const InlinedCall& call = *chain[i];
        const bool innermost = i + 1 == chain.size();
        const char* file = innermost ? (row ? row->file : nullptr) : chain[i + 1]->file;
        const int line = innermost ? (row ? row->line : 0) : chain[i + 1]->line;
        if (!call.described) {
            Dwarf_Die die = call.die;
            Dwarf_Attribute attribute;
            call.procedure = dwarf_formstring(dwarf_attr_integrate(&die, DW_AT_name, &attribute));
            call.className = walker.ClassOf(&die);
            if (dwarf_decl_line(&die, &call.declared) != 0) {
                call.declared = 0;
            }
            call.described = true;
        }
        if (file == nullptr || line <= 0 || call.procedure == nullptr) {
            // A frame that cannot be told would make its callers' rows lie about what runs.
            return {};
        }
        frames.push_back(
            {BaseName(file), call.className, call.procedure, static_cast<std::uint32_t>(line),
             static_cast<std::uint32_t>(line > call.declared ? line - call.declared : 0)});
    }
    return frames;
}

// Adds [start, end) with `frames` to the inline ranges, joined to the one before when it goes
// on with the same frames.
void AddInlineRange(std::vector<InlineRange>& inlines, std::uint64_t start, std::uint64_t end,
                    std::vector<InlinedFrame> frames) {
    if (frames.empty()) {
        return;
    }
    if (!inlines.empty() && inlines.back().end == start && inlines.back().frames == frames) {
        inlines.back().end = end;
        return;
    }
    inlines.push_back({start, end, std::move(frames)});
}

Dwarf_Files* SourceFiles(Dwarf_Die* compileUnit) {
    Dwarf_Files* files = nullptr;
    std::size_t fileCount = 0;
    return dwarf_getsrcfiles(compileUnit, &files, &fileCount) == 0 ? files : nullptr;
}

// Where a function's code lies: one of its ranges.
struct FunctionRange {
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    std::size_t function = 0;  // in the walker's functions
};

}  // namespace

struct CompileUnitSource::Unit {
    Dwarf_Die die;
    std::uint64_t imageBase;
    std::uint64_t codeStart;
    std::vector<LineRow> rows;
    UnitWalker walker;
    std::optional<std::vector<FunctionRange>> functionRanges;  // sorted by low; on first use
};

CompileUnitSource::CompileUnitSource(Dwarf_Die* compileUnit, std::uint64_t imageBase,
                                     std::uint64_t codeStart)
    : unit_(std::make_unique<Unit>(Unit{*compileUnit, imageBase, codeStart,
                                        ReadLineRows(compileUnit, codeStart),
                                        UnitWalker(SourceFiles(compileUnit)), std::nullopt})) {
    if (!unit_->rows.empty()) {
        unit_->walker.Walk(&unit_->die, "", 0);
    }
}

CompileUnitSource::~CompileUnitSource() = default;

std::vector<InlinedFrame> CompileUnitSource::InlinedAt(std::uint64_t offset) {
    std::vector<Function>& functions = unit_->walker.functions();
    if (!unit_->functionRanges) {
        std::vector<FunctionRange>& ranges = unit_->functionRanges.emplace();
        for (std::size_t i = 0; i < functions.size(); ++i) {
            ForEachRange(&functions[i].die, [&](Dwarf_Addr low, Dwarf_Addr high) {
                if (low >= unit_->codeStart) {
                    ranges.push_back({low, high, i});
                }
            });
        }
        std::sort(ranges.begin(), ranges.end(),
                  [](const FunctionRange& a, const FunctionRange& b) { return a.low < b.low; });
    }
    const Dwarf_Addr address = unit_->imageBase + offset;
    const FunctionRange* range = Covering(*unit_->functionRanges, address);
    if (range == nullptr) {
        return {};
    }
    std::vector<InlinedCall> calls;
    CollectInlinedCalls(&functions[range->function].die, unit_->walker.files(), calls, true);
    return InlinedFrames(InlinedChain(calls, address), Covering(unit_->rows, address),
                         unit_->walker);
}

DebugTables CompileUnitSource::Tables(bool inlines) {
    DebugTables tables;
    std::vector<SourceRange>& ranges = tables.ranges;
    const std::vector<LineRow>& rows = unit_->rows;
    if (rows.empty()) {
        return tables;
    }
    UnitWalker& walker = unit_->walker;
    const std::uint64_t imageBase = unit_->imageBase;
    const std::uint64_t codeStart = unit_->codeStart;

    for (Function& function : walker.functions()) {
        // The calls inlined into the inlined calls too, when their ranges are wanted.
        std::vector<InlinedCall> nestedCalls;
        if (inlines) {
            CollectInlinedCalls(&function.die, walker.files(), nestedCalls, true);
        }
        const std::vector<InlinedCall>& calls = inlines ? nestedCalls : function.calls;
        Dwarf_Attribute attribute;
        const char* name =
            dwarf_formstring(dwarf_attr_integrate(&function.die, DW_AT_name, &attribute));
        if (name == nullptr) {
            continue;
        }
        const std::string className = walker.ClassOf(&function.die);
        const std::size_t firstOfFunction = ranges.size();
        ForEachRange(&function.die, [&](Dwarf_Addr low, Dwarf_Addr high) {
            if (low < codeStart || low < imageBase) {
                return;
            }
            // Cut the function's range wherever a line row or an inlined call begins or ends.
            std::vector<Dwarf_Addr> cuts{low, high};
            auto firstRow = std::upper_bound(
                rows.begin(), rows.end(), low,
                [](Dwarf_Addr value, const LineRow& row) { return value < row.low; });
            if (firstRow != rows.begin()) {
                --firstRow;
            }
            for (auto row = firstRow; row != rows.end() && row->low < high; ++row) {
                cuts.push_back(std::clamp(row->low, low, high));
                cuts.push_back(std::clamp(row->high, low, high));
            }
            AddInlinedCuts(calls, low, high, cuts);
            std::sort(cuts.begin(), cuts.end());
            cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
            // Pieces that go on with the same calls at the same line extend the inline range
            // before them without telling its frames again.
            std::vector<const InlinedCall*> previousChain;
            const LineRow* previousRow = nullptr;
            bool previousInlined = false;
            for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
                const LineRow* row = Covering(rows, cuts[i]);
                std::vector<const InlinedCall*> chain = InlinedChain(calls, cuts[i]);
                // The function itself stands at the outermost call; each inlined function at
                // the call inlined into it, the innermost at the line running.
                const char* file = chain.empty() ? (row ? row->file : nullptr) : chain[0]->file;
                const int line = chain.empty() ? (row ? row->line : 0) : chain[0]->line;
                if (file == nullptr || line <= 0) {
                    continue;
                }
                const std::uint64_t start = cuts[i] - imageBase;
                const std::uint64_t end = cuts[i + 1] - imageBase;
                if (inlines) {
                    const bool sameCalls =
                        previousInlined && chain == previousChain &&
                        tables.inlines.back().end == start &&
                        (row == previousRow ||
                         (row != nullptr && previousRow != nullptr &&
                          row->file == previousRow->file && row->line == previousRow->line));
                    if (sameCalls) {
                        tables.inlines.back().end = end;
                    } else {
                        AddInlineRange(tables.inlines, start, end,
                                       InlinedFrames(chain, row, walker));
                    }
                    previousInlined = !tables.inlines.empty() && tables.inlines.back().end == end;
                    previousChain = std::move(chain);
                    previousRow = row;
                }
                std::string unit = BaseName(file);
                if (!ranges.empty() && ranges.back().end == start &&
                    ranges.back().line == static_cast<std::uint32_t>(line) &&
                    ranges.back().unit == unit && ranges.back().procedure == name &&
                    ranges.back().className == className) {
                    ranges.back().end = end;
                    continue;
                }
                ranges.push_back({start, end, std::move(unit), className, name,
                                  static_cast<std::uint32_t>(line), 0});
            }
        });
        if (firstOfFunction < ranges.size()) {
            const std::uint32_t entryLine = ranges[firstOfFunction].line;
            for (std::size_t i = firstOfFunction; i < ranges.size(); ++i) {
                ranges[i].procedureLine = entryLine;
            }
        }
    }
    auto byStart = [](const SourceRange& a, const SourceRange& b) { return a.start < b.start; };
    std::sort(ranges.begin(), ranges.end(), byStart);
    std::sort(tables.inlines.begin(), tables.inlines.end(),
              [](const InlineRange& a, const InlineRange& b) { return a.start < b.start; });

    // Line rows that no function covers (compiler-made thunks, padding behind a function) are
    // kept without a procedure; the caller names them from the symbol table.
    std::vector<SourceRange> unnamed;
    std::size_t next = 0;
    for (const LineRow& row : rows) {
        if (row.low < imageBase || row.atSequenceEnd) {
            continue;
        }
        std::uint64_t low = row.low - imageBase;
        const std::uint64_t high = row.high - imageBase;
        while (next < ranges.size() && ranges[next].end <= low) {
            ++next;
        }
        for (std::size_t i = next; i < ranges.size() && low < high && ranges[i].start < high; ++i) {
            if (ranges[i].start > low) {
                unnamed.push_back({low, ranges[i].start, BaseName(row.file), "", "",
                                   static_cast<std::uint32_t>(row.line), 0});
            }
            low = std::max(low, ranges[i].end);
        }
        if (low < high) {
            unnamed.push_back(
                {low, high, BaseName(row.file), "", "", static_cast<std::uint32_t>(row.line), 0});
        }
    }
    ranges.insert(ranges.end(), std::make_move_iterator(unnamed.begin()),
                  std::make_move_iterator(unnamed.end()));
    std::sort(ranges.begin(), ranges.end(), byStart);
    return tables;
}

}  // namespace rudevudid::capture
