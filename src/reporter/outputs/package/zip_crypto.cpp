/*
 * Implements the traditional PKWARE cipher. Three 32-bit keys, seeded with the scheme's fixed
 * values and stirred by each password byte, yield one keystream byte per input byte and are then
 * stirred by that plaintext byte. Header and Encrypt share the keys, so calls must follow the
 * entry's byte order.
 */
#include "reporter/outputs/package/zip_crypto.h"

#include <sys/random.h>
#include <zlib.h>

#include <random>

namespace rudevudid::delivery {

namespace {

// One table-driven CRC-32 step without the usual inversions, as the key update needs.
uint32_t Crc32Byte(uint32_t crc, uint8_t byte) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace

ZipCrypto::ZipCrypto(std::string_view password) : keys_{0x12345678, 0x23456789, 0x34567890} {
    for (const char c : password) {
        UpdateKeys(static_cast<uint8_t>(c));
    }
}

void ZipCrypto::UpdateKeys(uint8_t plain) {
    keys_[0] = Crc32Byte(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc32Byte(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

uint8_t ZipCrypto::EncryptByte(uint8_t plain) {
    // The mask comes from the keys before this byte updates them, and a reader decrypting must do
    // the same.
    const uint32_t temp = (keys_[2] | 2) & 0xFFFF;
    const auto mask = static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
    UpdateKeys(plain);
    return plain ^ mask;
}

std::string ZipCrypto::Header(uint32_t crc) {
    std::string header(12, '\0');
    if (::getrandom(header.data(), 10, 0) != 10) {
        std::random_device random;
        for (int i = 0; i < 10; ++i) {
            header[i] = static_cast<char>(random());
        }
    }
    header[10] = static_cast<char>(crc >> 16);
    header[11] = static_cast<char>(crc >> 24);
    Encrypt(header.data(), header.size());
    return header;
}

void ZipCrypto::Encrypt(char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(EncryptByte(static_cast<uint8_t>(bytes[i])));
    }
}

}  // namespace rudevudid::delivery
