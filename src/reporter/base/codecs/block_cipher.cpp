/*
 * Runs the reporter's cipher. SetCipherKey fills the four key words that both block routines read,
 * so a key is always in place: the default constructor sets the empty password. The buffer
 * routines walk the data in 8-byte steps, carry the last cipher block forward as the chaining
 * block, and finish any tail with a keystream.
 */
#include "reporter/base/codecs/block_cipher.h"

#include "reporter/base/codecs/md5.h"

namespace rudevudid::capture {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr uint32_t kFinalSum = 0xC6EF3720u;  // 32 * kDelta, modulo 2^32
constexpr int kRounds = 32;

uint32_t ReadBigEndian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

void WriteBigEndian(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// Each half is updated from the other half only, so decryption can recompute the same value and
// subtract it.
inline uint32_t Round(uint32_t v, uint32_t ka, uint32_t kb, uint32_t sum) {
    return (v << 4) + (ka ^ v) + ((v >> 5) ^ sum) + kb;
}

}  // namespace

BlockCipher::BlockCipher() {
    SetCipherKey("");
}

void BlockCipher::SetCipherKey(std::string_view password) {
    const Md5Digest digest = Md5(password);
    for (int i = 0; i < 4; ++i) {
        key_[i] = ReadBigEndian(digest.data() + i * 4);
    }
}

void BlockCipher::EncryptBlock(uint8_t block[8]) const {
    uint32_t y = ReadBigEndian(block);
    uint32_t z = ReadBigEndian(block + 4);
    uint32_t sum = 0;
    // The sum grows before each round and reaches kFinalSum after the 32nd, which is where
    // decryption starts.
    for (int i = 0; i < kRounds; ++i) {
        sum += kDelta;
        y += Round(z, key_[0], key_[1], sum);
        z += Round(y, key_[2], key_[3], sum);
    }
    WriteBigEndian(block, y);
    WriteBigEndian(block + 4, z);
}

void BlockCipher::DecryptBlock(uint8_t block[8]) const {
    uint32_t y = ReadBigEndian(block);
    uint32_t z = ReadBigEndian(block + 4);
    uint32_t sum = kFinalSum;
    for (int i = 0; i < kRounds; ++i) {
        // Undoes rounds newest first: z changed last, so it is restored first, using the y that
        // round left; then y is restored and the sum steps back.
        z -= Round(y, key_[2], key_[3], sum);
        y -= Round(z, key_[0], key_[1], sum);
        sum -= kDelta;
    }
    WriteBigEndian(block, y);
    WriteBigEndian(block + 4, z);
}

std::string BlockCipher::CipherDecrypt(std::string_view bytes) const {
    std::string out(bytes);
    uint8_t chain[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto* data = reinterpret_cast<uint8_t*>(out.data());
    std::size_t pos = 0;
    for (; pos + 8 <= out.size(); pos += 8) {
        // Keeps the cipher block before it is decrypted in place, because it becomes the next
        // block's chaining value.
        uint8_t cipher[8];
        for (int i = 0; i < 8; ++i) {
            cipher[i] = data[pos + i];
        }
        DecryptBlock(data + pos);
        for (int i = 0; i < 8; ++i) {
            data[pos + i] ^= chain[i];
            chain[i] = cipher[i];
        }
    }
    // For a tail under 8 bytes, the chaining block is encrypted once and its leading bytes are
    // xored in. That block is the last cipher block, or 0xFF bytes for inputs under 8. A 13-byte
    // input leaves a 5-byte tail.
    if (pos < out.size()) {
        EncryptBlock(chain);
        for (std::size_t i = 0; pos + i < out.size(); ++i) {
            data[pos + i] ^= chain[i];
        }
    }
    return out;
}

std::string BlockCipher::CipherEncrypt(std::string_view bytes) const {
    std::string out(bytes);
    uint8_t chain[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto* data = reinterpret_cast<uint8_t*>(out.data());
    std::size_t pos = 0;
    for (; pos + 8 <= out.size(); pos += 8) {
        for (int i = 0; i < 8; ++i) {
            // Xors in the previous cipher block before encrypting, so equal plaintext blocks give
            // different cipher blocks.
            data[pos + i] ^= chain[i];
        }
        EncryptBlock(data + pos);
        for (int i = 0; i < 8; ++i) {
            chain[i] = data[pos + i];
        }
    }
    if (pos < out.size()) {
        // chain holds the last cipher block here, exactly as in CipherDecrypt, so both produce the
        // same keystream and the xor undoes itself.
        EncryptBlock(chain);
        for (std::size_t i = 0; pos + i < out.size(); ++i) {
            data[pos + i] ^= chain[i];
        }
    }
    return out;
}

}  // namespace rudevudid::capture
