/*
 * Pins Crc16, PngCrc and the MD5 helpers to well-known check values and to the RFC 1321 test
 * suite. It also checks that PngCrc and Md5Context give the same result whether the data comes at
 * once or in pieces.
 */
#include <gtest/gtest.h>

#include <string>

#include "reporter/base/codecs/crc16.h"
#include "reporter/base/codecs/md5.h"
#include "reporter/base/codecs/png_crc.h"

namespace rudevudid::capture {
namespace {

TEST(Crc16, IsTheXmodemVariant) {
    // 0x31C3 is the published XMODEM check value for "123456789"; a zero byte leaves the zero
    // start value unchanged.
    EXPECT_EQ(Crc16("123456789"), 0x31C3);
    EXPECT_EQ(Crc16(""), 0x0000);
    EXPECT_EQ(Crc16("A"), 0x58E5);
    EXPECT_EQ(Crc16(std::string("\0", 1)), 0x0000);
    EXPECT_EQ(Crc16("\xFF"), 0x1EF0);
}

TEST(PngCrc, IsThePngStandardCrc) {
    // PngCrc takes the previous CRC first, and 0 starts a new one; 0xCBF43926 is the standard
    // CRC-32 check value.
    EXPECT_EQ(PngCrc(0, "123456789"), 0xCBF43926u);
    EXPECT_EQ(PngCrc(0, ""), 0u);
    // Every PNG file ends with this chunk: length 0, "IEND", CRC AE 42 60 82.
    EXPECT_EQ(PngCrc(0, "IEND"), 0xAE426082u);
}

TEST(PngCrc, ContinuesOverPieces) {
    // Passing the CRC of "IHDR" as the start value must give the CRC of all 17 joined bytes.
    EXPECT_EQ(PngCrc(PngCrc(0, "IHDR"), std::string("\0\0\0\1\0\0\0\1\x08\x03\0\0\0", 13)),
              PngCrc(0, std::string("IHDR\0\0\0\1\0\0\0\1\x08\x03\0\0\0", 17)));
}

// One test vector: a message and its expected lowercase hex digest.
struct Md5Vector {
    const char* message;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr Md5Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, GivesTheRfc1321Digests) {
    for (const auto& v : kRfc1321) {
        SCOPED_TRACE(v.message);
        EXPECT_EQ(Md5Hex(Md5(v.message)), v.digest);
    }
}

TEST(Md5, GivesTheSameDigestFedInPieces) {
    std::string message;
    for (int i = 0; i < 1000; ++i) {
        message += static_cast<char>(i * 7 + 3);
    }
    // Piece sizes sit around the 64-byte MD5 block, so pieces end just before, on and just after
    // block boundaries.
    for (std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        SCOPED_TRACE(piece);
        Md5Context context;
        for (std::size_t at = 0; at < message.size(); at += piece) {
            context.Update(std::string_view(message).substr(at, piece));
        }
        EXPECT_EQ(context.Final(), Md5(message));
    }
}

TEST(Md5, HandlesTheLengthsAroundAPaddingBlock) {
    // 55 bytes fit the length in the same block; 56 need another one.
    EXPECT_EQ(Md5Hex(Md5(std::string(55, 'a'))), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(Md5Hex(Md5(std::string(56, 'a'))), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(Md5Hex(Md5(std::string(64, 'a'))), "014842d480b571495a4a0363793f7367");
}

}  // namespace
}  // namespace rudevudid::capture
