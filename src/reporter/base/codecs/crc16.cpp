/*
 * Computes a 16-bit CRC: most significant bit first, generator 0x1021, starting at 0, no final
 * xor, using a compile-time table of each byte's remainder.
 */
#include "reporter/base/codecs/crc16.h"

#include <array>

namespace rudevudid::capture {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t Crc16(std::string_view bytes) {
    uint16_t crc = 0;
    for (char c : bytes) {
        // The input byte xored with the CRC's high byte picks the entry, and the low byte moves
        // up. Empty input gives 0.
        crc = static_cast<uint16_t>(kTable[(static_cast<uint8_t>(c) ^ (crc >> 8)) & 0xFF] ^
                                    (crc << 8));
    }
    return crc;
}

}  // namespace rudevudid::capture
