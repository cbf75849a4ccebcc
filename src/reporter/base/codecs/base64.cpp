/*
 * Converts between bytes and standard Base64 text. Encoding indexes the alphabet directly, and
 * decoding uses the alphabet inverted into a compile-time 256-entry table. Both sides work in
 * 24-bit groups: three bytes give four 6-bit characters.
 */
#include "reporter/base/codecs/base64.h"

#include <array>
#include <cstdint>

namespace rudevudid::capture {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& value : table) {
        // Every byte starts at -1, which DecodeBase64 reads as "not in the alphabet" and skips.
        value = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string text;
    // Reserves the exact output size, four characters per started group of three bytes; 5 bytes
    // give (5 + 2) / 3 × 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16 |
                               static_cast<uint8_t>(bytes[i + 1]) << 8 |
                               static_cast<uint8_t>(bytes[i + 2]);
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // A lone byte fills the first character and the top two bits of the second; 'M' (0x4D)
        // gives "TQ==".
        const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += "==";
    } else if (rest == 2) {
        const uint32_t group =
            static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8;
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

std::string DecodeBase64(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        const int value = kDecode[static_cast<unsigned char>(c)];
        if (value < 0) {
            continue;
        }
        // The group collects 6 bits per character, up to 24, and is cleared once three bytes leave
        // it.
        group = group << 6 | static_cast<uint32_t>(value);
        if (++count == 4) {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>(group >> 8);
            bytes += static_cast<char>(group);
            group = 0;
            count = 0;
        }
    }
    // Two characters carry one byte, three carry two; a single character carries none.
    if (count == 2) {
        // Two characters hold 12 bits: the byte, then four padding bits. "TQ" gives 0x4D0, and
        // shifting right by 4 leaves 0x4D.
        bytes += static_cast<char>(group >> 4);
    } else if (count == 3) {
        // Three characters hold 18 bits: two bytes, then two padding bits.
        bytes += static_cast<char>(group >> 10);
        bytes += static_cast<char>(group >> 2);
    }
    return bytes;
}

}  // namespace rudevudid::capture
