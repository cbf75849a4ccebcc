#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "reporter/capture/stack/readable_memory.h"
#include "reporter/capture/stack/stack_entry.h"

namespace rudevudid::capture {

// Turns addresses into entries.
class AddressResolver {
  public:
    virtual ~AddressResolver() = default;

    // Fills `entry` for `address` through the module's debug information (the full resolution).
    virtual void Resolve(std::uintptr_t address, std::uint32_t threadId, StackEntry& entry,
                         bool first, bool running) = 0;

    // Fills `entry` with the module of `address` only: kind 1, or kind 0 outside every module.
    virtual void DescribeModule(std::uintptr_t address, std::uint32_t threadId, StackEntry& entry,
                                bool first, bool running) = 0;
};

// No stack is scanned beyond this many bytes from its position.
constexpr std::uintptr_t kStackScanLimit = 102400;

// What to trace and how.
struct TraceRequest {
    std::optional<std::uintptr_t> exceptionAddress;  // added first, with the first mark
    std::uintptr_t stackPosition = 0;                // the lowest slot
    std::uintptr_t stackTop = 0;                     // end of the stack (exclusive)
    StackKindSet kinds = kAllKinds;                  // kinds that are kept
    int maximumCount = -1;                           // -1: no limit
    int skipCount = -1;                              // -1: nothing skipped
    bool followCallTargets = false;  // also add the routine that a direct call goes to
    bool resolve = true;             // resolve entries, else describe their module only
    bool running = true;
    std::uint32_t threadId = 0;
};

// Scans the 8-byte slots of a stack for return addresses (values right behind a call
// instruction) and appends an entry per call to `list`; then marks stale duplicates of this
// trace as kind 0. Every read goes through `memory`; unreadable or vanishing memory only skips
// slots. Never throws.
void TraceStack(TRurudoStackList& list, const TraceRequest& request, ReadableMemory& memory,
                AddressResolver& resolver);

// Appends an entry per return address recorded by a frame walk (innermost first), each moved
// back to its call instruction when one is found in front of it, else by one byte so that it
// lies inside the call. Used for stacks that have unwound since they were recorded. Never throws.
void TraceReturnAddresses(TRurudoStackList& list, const TraceRequest& request,
                          const std::vector<std::uintptr_t>& returnAddresses,
                          ReadableMemory& memory, AddressResolver& resolver);

// A new list traced with resolving on.
std::unique_ptr<TRurudoStackList> CreateAndTrace(TraceRequest request, ReadableMemory& memory,
                                                 AddressResolver& resolver);

}  // namespace rudevudid::capture
