#include "data/numeros.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace emitdav::data {
namespace {

// Halves go to the even neighbour; values beyond the 64-bit range (a huge coefficient of
// TORVANEX.INI times a margin) stop at the limit instead of an undefined conversion.
TEST(ArredondarMeioPar, RoundsHalvesToEvenAndStopsAtThe64BitLimits) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        double value;
        std::int64_t rounded;
    };
    static constexpr Case kCases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {588.2, 588},
        {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
        {9223372036854775808.0, kMax},                 // 2^63
        {-9223372036854775808.0, kMin},                // -2^63 itself fits
        {1e300, kMax},
        {-1e300, kMin},
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ArredondarMeioPar(c.value), c.rounded);
    }
    EXPECT_EQ(ArredondarMeioPar(std::nan("")), 0);
}

}  // namespace
}  // namespace emitdav::data
