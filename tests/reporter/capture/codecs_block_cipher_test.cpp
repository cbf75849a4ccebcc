/*
 * Checks BlockCipher, an 8-byte block cipher keyed by the MD5 of a password, against fixed vectors
 * and by round trips. EncryptBlock and DecryptBlock transform a single block in place.
 * CipherEncrypt and CipherDecrypt work on whole strings: they chain each block on the previous
 * cipher block and finish a trailing partial block with an XOR, so output length always equals
 * input length. FromHex and ToHex turn the vectors into bytes and back.
 */
#include "reporter/base/codecs/block_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace rudevudid::capture {
namespace {

// Reads two hex digits per byte; an odd last digit is dropped, since the loop needs i + 1 to be in
// range.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string ToHex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        // High nibble first, so byte 0x0a becomes "0a".
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

TEST(BlockCipher, TakesItsKeyFromTheMd5OfThePasswordBigEndian) {
    const BlockCipher empty("");
    // MD5("") = d41d8cd9 8f00b204 e9800998 ecf8427e
    EXPECT_EQ(empty.Key()[0], 0xd41d8cd9u);
    EXPECT_EQ(empty.Key()[1], 0x8f00b204u);
    EXPECT_EQ(empty.Key()[2], 0xe9800998u);
    EXPECT_EQ(empty.Key()[3], 0xecf8427eu);
    // A default-constructed cipher holds the same key as the empty password.
    EXPECT_EQ(BlockCipher().Key(), empty.Key());
}

// The expected values come from an independent implementation of the same rounds.
TEST(BlockCipher, EncryptsAKnownBlock) {
    const BlockCipher cipher("RudevuDid");
    uint8_t block[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    cipher.EncryptBlock(block);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(block), 8)), "de6ace10793b1d28");
    cipher.DecryptBlock(block);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(block), 8)), "0001020304050607");
}

TEST(BlockCipher, DecryptsAKnownBufferWithItsChainingAndPartialBlock) {
    const BlockCipher cipher("RudevuDid");
    // 21 bytes: two whole chained blocks and a five-byte partial block, and the output has the
    // same length.
    const std::string cipherText = FromHex("00112233445566778899aabbccddeeff0123456789");
    EXPECT_EQ(ToHex(cipher.CipherDecrypt(cipherText)),
              "5c229d245d0bb95e32d87e7eac889c6c7a43932171");
}

TEST(BlockCipher, BlockEncryptionAndDecryptionAreInverse) {
    std::mt19937 random(20240131);
    for (int round = 0; round < 200; ++round) {
        // Each round builds a fresh cipher with a random number as its password, so the key
        // changes from round to round; the fixed seed makes the run repeatable.
        const BlockCipher cipher(std::to_string(random()));
        uint8_t block[8];
        uint8_t original[8];
        for (auto& b : block) {
            b = static_cast<uint8_t>(random());
        }
        std::memcpy(original, block, 8);
        cipher.EncryptBlock(block);
        EXPECT_NE(std::memcmp(block, original, 8), 0);
        cipher.DecryptBlock(block);
        EXPECT_EQ(std::memcmp(block, original, 8), 0);
        // Decrypting first and then encrypting must also restore the block, so each direction
        // inverts the other.
        cipher.DecryptBlock(block);
        cipher.EncryptBlock(block);
        EXPECT_EQ(std::memcmp(block, original, 8), 0);
    }
}

TEST(BlockCipher, BufferEncryptionIsTheInverseOfBufferDecryption) {
    const BlockCipher cipher("secret");
    std::string plain;
    // Lengths 0 to 41 cover the empty buffer, exact multiples of 8 and every partial-block size
    // from 1 to 7.
    for (int length = 0; length <= 41; ++length) {
        SCOPED_TRACE(length);
        const std::string protectedText = cipher.CipherEncrypt(plain);
        EXPECT_EQ(protectedText.size(), plain.size());
        EXPECT_EQ(cipher.CipherDecrypt(protectedText), plain);
        // Decryption applied to plain text must be undone by encryption too.
        EXPECT_EQ(cipher.CipherEncrypt(cipher.CipherDecrypt(plain)), plain);
        if (length > 0) {
            EXPECT_NE(protectedText, plain);
        }
        plain += static_cast<char>('A' + length);
    }
}

TEST(BlockCipher, ChainsEachBlockOnThePreviousCipherBlock) {
    const BlockCipher cipher("secret");
    // The same plain block twice gives two different cipher blocks.
    const std::string twice = cipher.CipherEncrypt("SameTextSameText");
    EXPECT_NE(twice.substr(0, 8), twice.substr(8, 8));
    // Damage in cipher block 1 spoils plain blocks 1 and 2 only.
    std::string damaged = cipher.CipherEncrypt("Block 1.Block 2.Block 3.");
    damaged[0] ^= 1;
    const std::string plain = cipher.CipherDecrypt(damaged);
    EXPECT_NE(plain.substr(0, 8), "Block 1.");
    EXPECT_NE(plain.substr(8, 8), "Block 2.");
    EXPECT_EQ(plain.substr(16, 8), "Block 3.");
}

TEST(BlockCipher, APartialBlockIsXoredWithTheEncryptedChainingBlock) {
    const BlockCipher cipher("secret");
    // Alone, three bytes meet the chaining block of eight 0xFF bytes encrypted once.
    uint8_t chain[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    cipher.EncryptBlock(chain);
    const std::string out = cipher.CipherDecrypt(std::string("\0\0\0", 3));
    ASSERT_EQ(out.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Zero bytes XOR the keystream through unchanged, so each output byte equals the matching
        // byte of the encrypted chaining block.
        EXPECT_EQ(static_cast<uint8_t>(out[i]), chain[i]);
    }
}

}  // namespace
}  // namespace rudevudid::capture
