/*
 * Holds the reporter's process-wide state and per-thread flags as lazily made objects. It also
 * keeps 16 MiB (16u << 20) of inaccessible address space mapped, under one atomic pointer that
 * TakeAddressSpaceReserve fills and ReleaseAddressSpaceReserve empties.
 */
#include "reporter/handling/pipeline/reporter_state.h"

#include <sys/mman.h>

namespace rudevudid::capture {
namespace {

constexpr std::size_t kReserveSize = 16u << 20;
std::atomic<void*> reserve = nullptr;

}  // namespace

ReporterThreadFlags& CurrentThreadFlags() {
    static thread_local ReporterThreadFlags flags;
    return flags;
}

ReporterState& TheReporter() {
    static ReporterState* state = new ReporterState;  // never destroyed: threads may outlive exit
    return *state;
}

void TakeAddressSpaceReserve() {
    if (reserve.load() != nullptr) {
        return;
    }
    // Address space only: no access, no backing memory, no overcommit charge.
    void* range =
        mmap(nullptr, kReserveSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) {
        return;
    }
    void* expected = nullptr;
    // If another caller stored its range first, this one unmaps its own, so at most one range
    // stays reserved.
    if (!reserve.compare_exchange_strong(expected, range)) {
        munmap(range, kReserveSize);
    }
}

void ReleaseAddressSpaceReserve() {
    if (void* range = reserve.exchange(nullptr)) {
        munmap(range, kReserveSize);
    }
}

}  // namespace rudevudid::capture
