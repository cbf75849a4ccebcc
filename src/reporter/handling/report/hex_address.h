#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rudevudid::capture {

// Letters of the digits a to f: each text keeps the case it has always been printed in.
enum class HexLetters { kLower, kUpper };

// Addresses and register values appear in reports and messages as 16 hexadecimal digits.
inline constexpr std::size_t kHexAddressDigits = 16;

// Writes `value` as 16 hexadecimal digits into out[0] to out[15], without a terminating NUL,
// and returns out + 16. Async-signal-safe: no allocation, no locale, no stdio, so the fault
// handlers may use it.
constexpr char* WriteHexAddress(std::uint64_t value, char* out, HexLetters letters) noexcept {
    const char* digits = letters == HexLetters::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (std::size_t i = kHexAddressDigits; i-- > 0;) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
    return out + kHexAddressDigits;
}

// The same digits as a string.
inline std::string HexAddress(std::uint64_t value, HexLetters letters) {
    std::string text(kHexAddressDigits, '0');
    WriteHexAddress(value, text.data(), letters);
    return text;
}

}  // namespace rudevudid::capture
