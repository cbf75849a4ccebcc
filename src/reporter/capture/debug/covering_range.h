#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rudevudid::capture {

// The range of `sorted` (by start, without overlaps; each with members `start` and `end`, end
// excluded) that holds `offset`, or nullptr.
template <typename Range>
const Range* CoveringRange(const std::vector<Range>& sorted, std::uint64_t offset) {
    auto after = std::upper_bound(
        sorted.begin(), sorted.end(), offset,
        [](std::uint64_t value, const Range& range) { return value < range.start; });
    if (after == sorted.begin() || offset >= (after - 1)->end) {
        return nullptr;
    }
    return &*(after - 1);
}

}  // namespace rudevudid::capture
