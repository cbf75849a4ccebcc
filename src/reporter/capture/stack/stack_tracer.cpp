/*
 * Builds call stacks by scanning a thread's stack slot by slot: each value with a call instruction
 * right before it is taken as a return address and turned into an entry. TraceStack reads the
 * slots in blocks through ReadableMemory and uses FindCallBefore to find the call sites. EntrySink
 * resolves each address through the AddressResolver and applies the request's kind set, skip count
 * and maximum. MarkStaleDuplicates then blanks earlier copies of the same call.
 * TraceReturnAddresses does the same for return addresses already known, and CreateAndTrace makes
 * a new list with resolving switched on.
 */
#include "reporter/capture/stack/stack_tracer.h"

#include <algorithm>

#include "reporter/capture/stack/call_instruction.h"
#include "reporter/x86/import_thunk.h"

namespace rudevudid::capture {
namespace {

constexpr std::uintptr_t kSlotSize = sizeof(std::uintptr_t);
// Bytes of stack whose readability one memory query settles.
constexpr std::uintptr_t kReadableBudget = 400;

// Appends entries under the request's kind set, skip count and maximum count.
class EntrySink {
  public:
    EntrySink(TRurudoStackList& list, const TraceRequest& request, AddressResolver& resolver)
        : list_(list), request_(request), resolver_(resolver) {}

    // Only entries whose kind is in the set are counted. With skipCount 2 and maximumCount 3, the
    // first two such entries are dropped and the next three appended. A skipCount of -1 turns off
    // the skipping and the maximum together.
    void Add(std::uintptr_t address, bool first) {
        auto entry = std::make_unique<StackEntry>();
        if (request_.resolve) {
            resolver_.Resolve(address, request_.threadId, *entry, first, request_.running);
        } else {
            resolver_.DescribeModule(address, request_.threadId, *entry, first, request_.running);
        }
        if (!KindInSet(entry->kind, request_.kinds)) {
            return;
        }
        const int keptBefore = kept_++;
        if (request_.skipCount != -1) {
            if (keptBefore < request_.skipCount ||
                (request_.maximumCount != -1 && appended_ >= request_.maximumCount)) {
                return;
            }
        }
        ++appended_;
        list_.Append(std::move(entry));
    }

  private:
    TRurudoStackList& list_;
    const TraceRequest& request_;
    AddressResolver& resolver_;
    int kept_ = 0;
    int appended_ = 0;
};

bool Named(const StackEntry& entry) {
    return entry.kind >= kKindProcedure && entry.kind <= kKindLine;
}

// A call found twice in one trace (a stale copy of a frame further up the stack) stays visible
// once: the earlier entry becomes kind 0.
void MarkStaleDuplicates(TRurudoStackList& list, std::size_t from) {
    // Fewer than two new entries leave nothing to compare.
    if (list.size() < from + 2) {
        return;
    }
    // Starts at the last entry but one; decrementing in the condition stops the loop after index
    // `from` without wrapping the unsigned index.
    for (std::size_t i = list.size() - 1; i-- > from;) {
        StackEntry& entry = list[i];
        if (!Named(entry)) {
            continue;
        }
        auto nextNamed = [&](std::size_t after) -> std::size_t {
            for (std::size_t j = after + 1; j < list.size(); ++j) {
                if (Named(list[j]) && list[j].module == entry.module) {
                    return j;
                }
            }
            return list.size();
        };
        // Only named entries of the same module count as neighbours. An entry is stale when the
        // next or the one after holds its address: addresses A, B, A in one module turn the first
        // A into kind 0.
        const std::size_t next = nextNamed(i);
        if (next == list.size()) {
            continue;
        }
        bool stale = list[next].address == entry.address;
        if (!stale) {
            const std::size_t after = nextNamed(next);
            stale = after != list.size() && list[after].address == entry.address;
        }
        if (stale) {
            entry.kind = kKindNothing;
        }
    }
}

}  // namespace

void TraceStack(TRurudoStackList& list, const TraceRequest& request, ReadableMemory& memory,
                AddressResolver& resolver) {
    // Only the entries this call adds are checked for duplicates; earlier entries in the list stay
    // as they are.
    const std::size_t from = list.size();
    EntrySink sink(list, request, resolver);
    if (request.exceptionAddress) {
        sink.Add(*request.exceptionAddress, true);
    }
    std::uintptr_t top = request.stackTop;
    // The scan ends kStackScanLimit bytes above the stack position, even when the stack reaches
    // further.
    if (request.stackPosition < top && top - request.stackPosition > kStackScanLimit) {
        top = request.stackPosition + kStackScanLimit;
    }
    // Slots are read a budget's worth at a time: one readability test and one read per block.
    std::uintptr_t block[kReadableBudget / kSlotSize];
    std::uintptr_t budget = 0;
    std::size_t next = 0;
    // Requiring top - slot >= kSlotSize leaves a partial slot at the top unread.
    for (std::uintptr_t slot = request.stackPosition; slot < top && top - slot >= kSlotSize;
         slot += kSlotSize) {
        if (budget == 0) {
            const std::uintptr_t wanted = std::min<std::uintptr_t>(kReadableBudget, top - slot);
            // A whole block is tried first, then a single slot. An unreadable slot is skipped on
            // its own, so the scan goes on above it.
            budget = memory.IsReadable(slot, wanted)      ? wanted
                     : memory.IsReadable(slot, kSlotSize) ? kSlotSize
                                                          : 0;
            if (budget == 0) {
                continue;
            }
            // A read that fails after the test skips just this slot; the next slot tests again.
            if (!memory.Read(slot, block, budget - budget % kSlotSize)) {
                budget = 0;
                continue;
            }
            next = 0;
        }
        // The budget counts the block's bytes still to use: a 400-byte block gives fifty slots
        // before the next test and read.
        budget = budget >= kSlotSize ? budget - kSlotSize : 0;
        const std::uintptr_t value = block[next++];
        const std::optional<CallSite> call = FindCallBefore(value, memory);
        if (!call) {
            continue;
        }
        // The called routine, found behind any import thunk, is added before the call itself and
        // so stands above its caller in the list. A routine with fewer than 5 readable bytes, or
        // whose first byte is another E8, is not added.
        if (request.followCallTargets && call->directTarget) {
            const auto routine = reinterpret_cast<std::uintptr_t>(
                ResolveImportThunk(reinterpret_cast<const void*>(*call->directTarget)));
            std::uint8_t head = 0;
            if (memory.IsReadable(routine, 5) && memory.Read(routine, &head, 1) && head != 0xE8) {
                sink.Add(routine, false);
            }
        }
        sink.Add(call->instruction, false);
    }
    MarkStaleDuplicates(list, from);
}

void TraceReturnAddresses(TRurudoStackList& list, const TraceRequest& request,
                          const std::vector<std::uintptr_t>& returnAddresses,
                          ReadableMemory& memory, AddressResolver& resolver) {
    const std::size_t from = list.size();
    EntrySink sink(list, request, resolver);
    if (request.exceptionAddress) {
        sink.Add(*request.exceptionAddress, true);
    }
    for (const std::uintptr_t value : returnAddresses) {
        // Each address is placed on its call instruction, or one byte back when none is found.
        sink.Add(CallAddressOfReturn(value, memory), false);
    }
    MarkStaleDuplicates(list, from);
}

std::unique_ptr<TRurudoStackList> CreateAndTrace(TraceRequest request, ReadableMemory& memory,
                                                 AddressResolver& resolver) {
    auto list = std::make_unique<TRurudoStackList>();
    // Resolving is always switched on here; the request is a copy, so the caller's request keeps
    // its own setting.
    request.resolve = true;
    TraceStack(*list, request, memory, resolver);
    return list;
}

}  // namespace rudevudid::capture
