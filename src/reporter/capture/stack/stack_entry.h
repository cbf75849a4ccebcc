#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rudevudid::capture {

struct TRurudoModuleInfo;

// How much is known of a stack entry.
enum StackEntryKind : std::uint8_t {
    kKindNothing = 0,    // no module
    kKindModule = 1,     // module only
    kKindProcedure = 2,  // procedure name only
    kKindUnit = 3,       // unit and procedure, no line
    kKindLine = 4,       // unit, procedure and line
};

// A set of kinds: bit k for kind k.
using StackKindSet = std::uint8_t;
constexpr StackKindSet kAllKinds = 0x1F;

constexpr bool KindInSet(std::uint8_t kind, StackKindSet set) {
    return kind < 8 && (set & (1u << kind)) != 0;
}

// The texts of an entry are short strings: at most this many characters are kept.
constexpr std::size_t kEntryTextLength = 64;

// A call inlined at an entry's address: the inlined function and the line it was running.
struct InlinedEntry {
    std::string unit;
    std::string className;
    std::string procedure;
    std::int32_t line = 0;
    std::int32_t lineOffset = 0;  // lines from the function's declaration, never negative
};

// What follows the procedure of an inlined call's row in the call-stack table: the row shares
// its address with the rows below it, down to the function that really runs.
constexpr std::string_view kInlinedMark = " (inlined)";

// One entry of a call stack.
struct StackEntry {
    std::uint8_t kind = kKindNothing;
    const TRurudoModuleInfo* module = nullptr;  // none for kind 0; owned by the module registry
    std::uint32_t threadId = 0;
    bool running = false;  // from a live stack rather than a saved copy
    bool first = false;    // the exception address itself
    bool leak = false;     // describes the allocation of a leaked block
    std::string leakText;
    std::int32_t leakSize = 0;
    std::int32_t leakCount = 0;
    std::uintptr_t address = 0;  // the call instruction, or the exception address
    std::string unit;
    std::string className;
    std::string procedure;
    std::int32_t line = 0;        // 0 when unknown
    std::int32_t lineOffset = 0;  // never negative
    // The calls inlined at the address, innermost first, each shown above the entry. The entry
    // itself stays the function that really runs, so that what counts entries (the bug
    // identifier, the duplicate removal) sees the same entries with inlining or without.
    std::vector<InlinedEntry> inlined;
};

// A call stack: owns its entries.
class TRurudoStackList {
  public:
    std::size_t size() const { return entries_.size(); }
    StackEntry& operator[](std::size_t index) { return *entries_[index]; }
    const StackEntry& operator[](std::size_t index) const { return *entries_[index]; }

    void Append(std::unique_ptr<StackEntry> entry) { entries_.push_back(std::move(entry)); }
    void RemoveAt(std::size_t index) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void Clear() { entries_.clear(); }

  private:
    std::vector<std::unique_ptr<StackEntry>> entries_;
};

}  // namespace rudevudid::capture
