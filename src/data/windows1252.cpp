/*
 * Converts between Windows-1252 bytes and Unicode: bytes 0x80 to 0x9F go through a 32-entry table,
 * and every other byte is the code point of the same value; the reverse uses the same table. UTF-8
 * is written by a small encoder and read by a checking decoder, and bytes it rejects are copied
 * unchanged.
 */
#include "data/windows1252.h"

#include <array>

namespace emitdav::data {
namespace {

// Code points of the bytes 0x80-0x9F; the rest of Windows-1252 equals Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char32_t{byte};
}

// Writes at most three bytes, because every code point that reaches it comes from the table, from
// Latin-1 or from the control pictures, all below U+10000.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ASCII and 0xA0 to 0xFF map back to the same byte; otherwise a linear search of the table gives
// 0x80 plus the index, or '?'.
char ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is not valid UTF-8.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Leads below 0xC2, including the overlong-only 0xC0 and 0xC1, get length 0, as does a
    // sequence that runs past the end of the text.
    std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    // 0x7F >> length keeps the lead's payload bits; for "é" (C3 A9) that is 0x03, then (0x03 << 6)
    // | 0x29 = 0xE9.
    c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Two-byte forms need no check here: a lead of at least 0xC2 already yields at least 0x80.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    return overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0 : length;
}

}  // namespace

std::u32string Cp1252ToUnicode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        out += CodePointOf(static_cast<unsigned char>(b));
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char b : bytes) {
        AppendUtf8(out, CodePointOf(static_cast<unsigned char>(b)));
    }
    return out;
}

std::string Cp1252ParaMensagem(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char b : bytes) {
        const char32_t c = CodePointOf(static_cast<unsigned char>(b));
        // Tab 0x09 becomes U+2409 and DEL U+2421.
        AppendUtf8(out, c < 0x20 ? U'\u2400' + c : c == 0x7F ? U'\u2421' : c);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = static_cast<unsigned char>(utf8[i]);
        // A byte that starts no valid sequence is copied alone and the scan moves on by one, so a
        // Windows-1252 é (0xE9) followed by ASCII stays 0xE9.
        std::size_t length = c < 0x80 ? 1 : DecodeUtf8(utf8, i, c);
        if (length == 0) {
            out += utf8[i++];
            continue;
        }
        out += ByteOf(c);
        i += length;
    }
    return out;
}

}  // namespace emitdav::data
