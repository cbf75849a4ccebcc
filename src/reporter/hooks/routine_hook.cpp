#include "reporter/hooks/routine_hook.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "reporter/base/code_memory.h"
#include "reporter/hooks/hook_errors.h"
#include "reporter/hooks/hooks.h"
#include "reporter/hooks/protected_memory.h"
#include "reporter/hooks/trampoline_builder.h"
#include "reporter/x86/import_thunk.h"

namespace rudevudid::capture {
namespace {

// A patched routine: what it was hooked with and the bytes the jump overwrote.
struct PatchedRoutine {
    std::uintptr_t routine;
    std::uintptr_t trampoline;
    std::size_t trampolineSize;
    std::array<std::uint8_t, kJumpSize> savedBytes;
    std::size_t savedCount;
};

// Memory for trampolines, kept in blocks near the code they belong to.
struct TrampolineBlock {
    std::uintptr_t base;
    std::size_t size;
    std::size_t used;
};

// jmp [rip+0] followed by the 8-byte address: reaches a replacement that a 5-byte jump from the
// routine cannot.
constexpr std::size_t kRelaySize = 14;

// Keeps every rel32 of a trampoline in reach even from the far end of its block.
constexpr std::uintptr_t kReach = 0x7FFF0000;

std::mutex hooksLock;
std::vector<PatchedRoutine> patchedRoutines;
std::vector<TrampolineBlock> trampolineBlocks;

// The readable bytes at `code`, up to the longest that moving 5 bytes can take.
std::size_t ReadableCodeBytes(const void* code) {
    constexpr std::size_t kEnough = 32;
    if (IsReadableMemory(code, kEnough)) {
        return kEnough;
    }
    std::uintptr_t page = PageSize();
    auto at = reinterpret_cast<std::uintptr_t>(code);
    std::size_t toPageEnd = page - (at & (page - 1));
    return toPageEnd < kEnough && IsReadableMemory(code, toPageEnd) ? toPageEnd : 0;
}

// Room for `size` bytes of trampoline between `lowest` and `highest`; 0 when none can be had.
std::uintptr_t AllocateTrampoline(std::uintptr_t near, std::uintptr_t lowest,
                                  std::uintptr_t highest, std::size_t size) {
    size = (size + 15) & ~std::size_t{15};
    for (TrampolineBlock& block : trampolineBlocks) {
        std::uintptr_t at = block.base + block.used;
        if (block.used + size <= block.size && at >= lowest && at + size <= highest) {
            block.used += size;
            return at;
        }
    }
    std::size_t blockSize = PageSize();
    void* mapped = MapExecutableNear(near, lowest, highest, blockSize);
    if (mapped == nullptr) {
        return 0;
    }
    trampolineBlocks.push_back({reinterpret_cast<std::uintptr_t>(mapped), blockSize, size});
    return trampolineBlocks.back().base;
}

std::uintptr_t Saturating(std::uintptr_t value, std::intptr_t delta) {
    if (delta < 0) {
        return value > static_cast<std::uintptr_t>(-delta) ? value + delta : 0;
    }
    return value < UINTPTR_MAX - delta ? value + delta : UINTPTR_MAX;
}

}  // namespace

const void* HookRoutine(const void* routine, const void* replacement, const std::string& name) {
    RestoreHooksAtShutdown();
    routine = ResolveImportThunk(routine);
    replacement = ResolveImportThunk(replacement);
    if (routine == nullptr) {
        throw EProcNull(name);
    }
    if (replacement == nullptr) {
        throw EHookingError(name);
    }
    std::lock_guard<std::mutex> lock(hooksLock);
    auto start = reinterpret_cast<std::uintptr_t>(routine);
    for (const PatchedRoutine& patched : patchedRoutines) {
        if (patched.routine == start) {
            return reinterpret_cast<const void*>(patched.trampoline);
        }
    }
    const auto* code = static_cast<const std::uint8_t*>(routine);
    std::optional<TrampolinePlan> plan = PlanTrampoline(code, ReadableCodeBytes(routine));
    if (!plan) {
        throw EHookingError(name);
    }
    auto target = reinterpret_cast<std::uintptr_t>(replacement);
    std::int64_t distance = static_cast<std::int64_t>(target - (start + kJumpSize));
    bool needsRelay = distance < INT32_MIN || distance > INT32_MAX;
    std::size_t size = plan->trampolineSize + (needsRelay ? kRelaySize : 0);
    // The block must reach every target of the moved code and be reached from the routine.
    std::uintptr_t lowest = Saturating(std::max(plan->highestTarget, start), -kReach);
    std::uintptr_t highest = Saturating(std::min(plan->lowestTarget, start), kReach);
    std::uintptr_t trampoline = AllocateTrampoline(start, lowest, highest, size);
    if (trampoline == 0) {
        throw EHookingError(name);
    }
    std::vector<std::uint8_t> bytes(size);
    if (!BuildTrampoline(*plan, code, trampoline, bytes.data())) {
        throw EHookingError(name);
    }
    std::uintptr_t jumpTo = target;
    if (needsRelay) {
        std::uint8_t* relay = bytes.data() + plan->trampolineSize;
        static constexpr std::uint8_t kJumpThroughNextQuad[] = {0xFF, 0x25, 0, 0, 0, 0};
        std::memcpy(relay, kJumpThroughNextQuad, sizeof kJumpThroughNextQuad);
        std::memcpy(relay + sizeof kJumpThroughNextQuad, &target, sizeof target);
        jumpTo = trampoline + plan->trampolineSize;
    }
    PatchedRoutine patched{start, trampoline, plan->trampolineSize, {}, kJumpSize};
    std::memcpy(patched.savedBytes.data(), code, kJumpSize);
    std::array<std::uint8_t, kJumpSize> jump;
    if (!WriteProtectedMemory(reinterpret_cast<void*>(trampoline), bytes.data(), size) ||
        !EncodeJump(start, jumpTo, jump.data()) ||
        !WriteProtectedMemory(const_cast<void*>(routine), jump.data(), jump.size())) {
        throw EHookingError(name);
    }
    patchedRoutines.push_back(patched);
    return reinterpret_cast<const void*>(trampoline);
}

void RestoreHookedRoutines() {
    std::lock_guard<std::mutex> lock(hooksLock);
    for (auto patched = patchedRoutines.rbegin(); patched != patchedRoutines.rend(); ++patched) {
        WriteProtectedMemory(reinterpret_cast<void*>(patched->routine), patched->savedBytes.data(),
                             patched->savedCount);
    }
    patchedRoutines.clear();
}

}  // namespace rudevudid::capture
