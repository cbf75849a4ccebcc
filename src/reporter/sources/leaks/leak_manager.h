#pragma once

#include <cstdint>
#include <vector>

#include "reporter/sources/leaks/block_header.h"

namespace rudevudid::leaks {

// `LeakTrackingFlags` of the stored block.
inline constexpr std::uint8_t kLeakTrackingOn = 0x01;
inline constexpr std::uint8_t kLeakFreeAllLeaks = 0x08;
inline constexpr std::uint8_t kLeakReportErrors = 0x10;

// The flags the manager started with; 0 when it does not track.
std::uint8_t LeakTrackingFlags();

// From the shutdown: new blocks get no header any more; blocks with one are still released
// through the manager.
void StopTracking();

// Calls `visit` once with every live block in allocation order, under the lists' locks. Only
// after StopTracking: `visit` may allocate (untracked then) but must not release tracked blocks.
void WithLiveBlocks(void (*visit)(const std::vector<BlockHeader*>& blocks, void* context),
                    void* context);

// Leaves the blocks live now out of the leak report: what the libraries and the reporter set up
// before the program's own code runs, and keep for the whole run.
void LeaveOutLiveBlocks();

// Returns the live blocks (those left out of the report stay) for which `chosen` answers true to
// the underlying allocator (FreeAllLeaks).
void ReleaseLiveBlocks(bool (*chosen)(const BlockHeader& block));

}  // namespace rudevudid::leaks
