#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace rudevudid::live {

// What the raise hook records of one throw, in the throwing thread, before any handler runs.
struct RaiseRecord {
    static constexpr int kMostFrames = 48;

    void* object = nullptr;  // the thrown object
    const std::type_info* type = nullptr;
    std::uintptr_t throwReturn = 0;    // the return address into the throwing code
    std::uintptr_t stackPosition = 0;  // the stack slot above the raise hook's own frame
    std::uintptr_t stackTop = 0;
    bool reported = false;
    int frameCount = 0;
    std::uintptr_t frames[kMostFrames];  // return addresses of the callers, innermost first
};

// Records a throw from the raise hook: `callerFrame` is the throwing code's frame pointer, the
// start of the walk; `stackPosition` the stack slot right above the return address into it.
// Walks the frame-pointer chain within the thread's stack only, so a frame without a frame
// pointer ends the walk instead of faulting. Cheap: no allocation, no lock; the thread keeps its
// last few records.
RaiseRecord& RecordRaise(void* object, const std::type_info* type, std::uintptr_t throwReturn,
                         std::uintptr_t callerFrame, std::uintptr_t stackPosition);

// Whether the stack of the throw is still whole: the calling code runs below the throw's frame
// and the return address into the throwing code is still where the throw left it (not so after
// an unwind to a handler or to a noexcept frame).
bool ThrowStackIntact(const RaiseRecord& record, std::uintptr_t currentFrame);

// The calling thread's record of `object`, or null when it has none (another thread threw it,
// or more throws came since).
RaiseRecord* FindRaise(const void* object);

// The call instruction of the throw, found in front of its return address whatever its length
// (a 6-byte `call [rip+disp]` under -fno-plt as well as a 5-byte direct call). Reads the code
// through the readable-memory test; not for the signal path.
std::uintptr_t ThrowCallAddress(const RaiseRecord& record);

// The recorded callers as a list.
std::vector<std::uintptr_t> RecordedFrames(const RaiseRecord& record);

}  // namespace rudevudid::live
