#include "reporter/live/raise_records.h"

#include "reporter/capture/pipeline/thread_registry.h"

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
                         std::uintptr_t frame) {
    ThreadRaises& raises = CurrentThreadRaises();
    RaiseRecord& record = raises.records[raises.next];
    raises.next = (raises.next + 1) % kKeptRecords;
    record.object = object;
    record.type = type;
    record.throwReturn = throwReturn;
    record.stackPosition = frame + 2 * sizeof(std::uintptr_t);
    record.stackTop = capture::CurrentThreadStackBase();
    record.reported = false;
    record.frameCount = 0;
    const std::uintptr_t top = record.stackTop;
    std::uintptr_t current = *reinterpret_cast<const std::uintptr_t*>(frame);
    while (record.frameCount < RaiseRecord::kMostFrames && current > frame &&
           current % sizeof(std::uintptr_t) == 0 && current + 2 * sizeof(std::uintptr_t) <= top) {
        const auto* slots = reinterpret_cast<const std::uintptr_t*>(current);
        if (slots[1] < 4096) {
            break;
        }
        record.frames[record.frameCount++] = slots[1];
        frame = current;
        current = slots[0];
    }
    return record;
}

RaiseRecord* FindRaise(const void* object) {
    ThreadRaises& raises = CurrentThreadRaises();
    for (int i = 1; i <= kKeptRecords; ++i) {
        RaiseRecord& record = raises.records[(raises.next - i + kKeptRecords) % kKeptRecords];
        if (record.object == object && object != nullptr) {
            return &record;
        }
    }
    return nullptr;
}

std::vector<std::uintptr_t> RecordedFrames(const RaiseRecord& record) {
    return {record.frames, record.frames + record.frameCount};
}

}  // namespace rudevudid::live
