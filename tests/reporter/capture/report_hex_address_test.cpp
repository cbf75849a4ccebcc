// The 16-digit form of addresses and register values that reports and messages share.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "reporter/handling/report/hex_address.h"

namespace rudevudid::capture {
namespace {

struct HexCase {
    std::uint64_t value;
    HexLetters letters;
    std::string_view text;
};

constexpr HexCase kHexCases[] = {
    {0, HexLetters::kLower, "0000000000000000"},
    {0x401000, HexLetters::kUpper, "0000000000401000"},
    {0x7ffc0a1b2c3dULL, HexLetters::kLower, "00007ffc0a1b2c3d"},
    {0x7ffc0a1b2c3dULL, HexLetters::kUpper, "00007FFC0A1B2C3D"},
    {0x0123456789abcdefULL, HexLetters::kUpper, "0123456789ABCDEF"},
    {UINT64_MAX, HexLetters::kLower, "ffffffffffffffff"},
};

TEST(HexAddress, WritesSixteenDigitsInTheCaseAsked) {
    for (const HexCase& c : kHexCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexAddress(c.value, c.letters), c.text);
    }
}

// The fault handlers write into buffers of their own: nothing beyond the 16 digits changes.
TEST(HexAddress, WritesOnlyItsSixteenBytesIntoTheCallersBuffer) {
    std::array<char, kHexAddressDigits + 2> buffer;
    buffer.fill('#');
    char* const end = WriteHexAddress(0xabcULL, buffer.data() + 1, HexLetters::kUpper);
    EXPECT_EQ(end, buffer.data() + 1 + kHexAddressDigits);
    EXPECT_EQ(std::string_view(buffer.data(), buffer.size()), "#0000000000000ABC#");
}

}  // namespace
}  // namespace rudevudid::capture
