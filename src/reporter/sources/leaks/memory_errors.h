#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rudevudid::capture {

// The heap faults that the leak-tracking manager finds while the program runs.
enum class MemoryError {
    kOverrun,    // the bytes after a block were written: EMemoryOverrun, text 155
    kMultiFree,  // a block released a second time: EMultiFree, text 154
};

// Reports `error` through the central entry with the stack of the faulty call (return addresses
// innermost first, zero-terminated or `depth` long) as the thread's call stack. The program goes
// on afterwards: the manager has kept its heap sound. Never throws.
void ReportMemoryError(MemoryError error, const std::uintptr_t* stack, std::size_t depth);

// One group of leaked blocks: allocated by the same call, of the same size each.
struct LeakGroup {
    std::string type;                   // "Data", or a class name
    std::uint64_t size = 0;             // of all its blocks
    std::uint64_t count = 0;            // blocks
    std::vector<std::uintptr_t> stack;  // the allocating call's return addresses, innermost first
};

// The shutdown's leak report: the groups whose allocation resolves to a line of source (the
// first address that resolves to a module decides) become the call-stack list of one
// `EMemoryLeak` report through the central entry, with the common allocation address when all
// groups share one. No report when no group remains. Never throws.
void ReportLeaks(const std::vector<LeakGroup>& groups);

}  // namespace rudevudid::capture
