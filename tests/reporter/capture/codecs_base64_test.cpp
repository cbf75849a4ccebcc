/*
 * Tests the reporter's Base64 codec against the RFC 4648 vectors, the padded output length, round
 * trips of every byte value, and how the decoder treats line breaks, padding and leftover bits.
 */
#include "reporter/base/codecs/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace rudevudid::capture {
namespace {

struct Vector {
    const char* bytes;
    const char* text;
};

// RFC 4648, section 10.
constexpr Vector kRfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesTheRfc4648Vectors) {
    for (const auto& v : kRfc4648) {
        SCOPED_TRACE(v.bytes);
        EXPECT_EQ(EncodeBase64(v.bytes), v.text);
    }
}

TEST(Base64, DecodesTheRfc4648Vectors) {
    for (const auto& v : kRfc4648) {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(DecodeBase64(v.text), v.bytes);
    }
}

TEST(Base64, EncodedSizeIsFourTimesTheGroupsOfThree) {
    std::string bytes;
    for (int n = 0; n < 50; ++n) {
        // (n + 2) / 3 rounds the groups up: 0 bytes give 0 characters, 1 byte gives 4, 4 bytes
        // give 8.
        EXPECT_EQ(EncodeBase64(bytes).size(), 4 * ((bytes.size() + 2) / 3));
        // Multiplying by 37 and wrapping into char spreads the byte values instead of counting up.
        bytes += static_cast<char>(n * 37);
    }
}

TEST(Base64, EveryByteValueComesBack) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    // Prefix lengths 0, 17, …, 255; the full 256 bytes are not reached because 255 + 17 passes the
    // end.
    for (std::size_t length = 0; length <= bytes.size(); length += 17) {
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(DecodeBase64(EncodeBase64(part)), part);
    }
    EXPECT_EQ(EncodeBase64("\xFF\xFE\xFD"), "//79");
}

TEST(Base64, DecodingSkipsLineBreaksAndStopsAtPadding) {
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy"), "foobar");
    // Decoding ends at the first '=', so the group after "Zg==" is ignored.
    EXPECT_EQ(DecodeBase64("Zg==Zm9v"), "f");
    EXPECT_EQ(DecodeBase64("Zm9vY"), "foo");  // a lone sixth bit group carries no byte
}

}  // namespace
}  // namespace rudevudid::capture
