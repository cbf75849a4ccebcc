#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "reporter/capture/debug/debug_data_writer.h"

namespace rudevudid::capture {

// What one compile unit tells of its code: its line rows and functions are read once, when it
// is made; the Dwarf session must outlive it.
class CompileUnitSource {
  public:
    CompileUnitSource(Dwarf_Die* compileUnit, std::uint64_t imageBase, std::uint64_t codeStart);
    ~CompileUnitSource();
    CompileUnitSource(const CompileUnitSource&) = delete;
    CompileUnitSource& operator=(const CompileUnitSource&) = delete;

    // The source ranges of the unit, sorted by start, as the outermost frame sees them: code
    // inlined into a function belongs to the line of the call in that function, so that each
    // range names the function that really runs and a line inside it. Functions are named by
    // their own name and their innermost enclosing class; namespaces are left out. Addresses
    // are DWARF addresses minus `imageBase` (the link-time address of the ELF header), that is
    // offsets from the module's load base. Rows and functions below `codeStart` (the first
    // executable segment's link-time address) are left out: the linker leaves discarded
    // duplicates there at address 0. Line rows outside every function are given with an empty
    // procedure. Beside them, sorted by start and only with `inlines`, the inline ranges: the
    // functions inlined at each stretch of code, innermost first, each with the line it runs
    // (the innermost's from the line table, the others' at the call inlined into them) and its
    // line offset from its declaration. Broken or missing DWARF gives fewer ranges, never a
    // failure; the symbol-only table is left empty.
    DebugTables Tables(bool inlines);

    // The functions inlined at `offset` (from the load base), innermost first, as the inline
    // ranges of Tables give them: for one address, without telling those of the whole unit.
    std::vector<InlinedFrame> InlinedAt(std::uint64_t offset);

  private:
    struct Unit;
    std::unique_ptr<Unit> unit_;
};

}  // namespace rudevudid::capture
