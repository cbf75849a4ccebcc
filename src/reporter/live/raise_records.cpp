/*
 * Keeps, per thread, a ring of the last four throws the raise hook recorded, each with the callers
 * found by a frame-pointer walk at the throw. RecordRaise overwrites the oldest slot. FindRaise
 * searches newest first by thrown object, and the remaining functions read a record it found. A
 * record only means something on its own thread.
 */
#include "reporter/live/raise_records.h"

#include "reporter/capture/stack/call_instruction.h"
#include "reporter/handling/pipeline/thread_registry.h"

namespace rudevudid::live {
namespace {

// A handful of throws back is enough for a handler that reports what it caught; nested throws
// inside destructors and handlers are rare.
constexpr int kKeptRecords = 4;

struct ThreadRaises {
    RaiseRecord records[kKeptRecords];
    int next = 0;
};

ThreadRaises& CurrentThreadRaises() {
    static thread_local ThreadRaises raises;
    return raises;
}

}  // namespace

RaiseRecord& RecordRaise(void* object, const std::type_info* type, std::uintptr_t throwReturn,
                         std::uintptr_t callerFrame, std::uintptr_t stackPosition) {
    ThreadRaises& raises = CurrentThreadRaises();
    RaiseRecord& record = raises.records[raises.next];
    // next wraps around: with four slots, the fifth throw overwrites the first (next goes 3 to 0).
    raises.next = (raises.next + 1) % kKeptRecords;
    record.object = object;
    record.type = type;
    record.throwReturn = throwReturn;
    record.stackPosition = stackPosition;
    record.stackTop = capture::CurrentThreadStackBase();
    record.reported = false;
    record.frameCount = 0;
    const std::uintptr_t top = record.stackTop;
    std::uintptr_t low = stackPosition;
    std::uintptr_t current = callerFrame;
    // Each frame must lie above the last, be word-aligned and fit two words below the stack base,
    // so a broken chain stops the walk instead of reading outside the stack.
    while (record.frameCount < RaiseRecord::kMostFrames && current >= low &&
           current % sizeof(std::uintptr_t) == 0 && current + 2 * sizeof(std::uintptr_t) <= top) {
        const auto* slots = reinterpret_cast<const std::uintptr_t*>(current);
        // A saved return address below 4096 ends the walk and is not recorded.
        if (slots[1] < 4096) {
            break;
        }
        record.frames[record.frameCount++] = slots[1];
        low = current + 2 * sizeof(std::uintptr_t);
        current = slots[0];
    }
    return record;
}

bool ThrowStackIntact(const RaiseRecord& record, std::uintptr_t currentFrame) {
    // The word right below stackPosition is where the throw's return address was pushed.
    return currentFrame < record.stackPosition &&
           reinterpret_cast<const std::uintptr_t*>(record.stackPosition)[-1] == record.throwReturn;
}

RaiseRecord* FindRaise(const void* object) {
    ThreadRaises& raises = CurrentThreadRaises();
    for (int i = 1; i <= kKeptRecords; ++i) {
        // Newest first: with next at 2, i from 1 to 4 visits slots 1, 0, 3 and 2.
        RaiseRecord& record = raises.records[(raises.next - i + kKeptRecords) % kKeptRecords];
        if (record.object == object && object != nullptr) {
            return &record;
        }
    }
    return nullptr;
}

std::uintptr_t ThrowCallAddress(const RaiseRecord& record) {
    capture::ProcessMemory memory;
    return capture::CallAddressOfReturn(record.throwReturn, memory);
}

std::vector<std::uintptr_t> RecordedFrames(const RaiseRecord& record) {
    return {record.frames, record.frames + record.frameCount};
}

}  // namespace rudevudid::live
