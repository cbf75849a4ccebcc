#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "reporter/config/options/errors.h"

namespace rudevudid::capture {

// The one-byte key with which every byte of a stored option string is XORed, both ways. It only
// keeps the strings (passwords among them) from being read off the file at a glance.
inline constexpr uint8_t kOptionsStringKey = 0x6B;

// Reads little-endian values from bytes it does not own, never past their end: every read that
// would go beyond throws EOptionsFormatError.
class OptionsReader {
  public:
    explicit OptionsReader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }

    uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
    uint16_t U16() { return static_cast<uint16_t>(Little(Take(2), 2)); }
    uint32_t U32() { return static_cast<uint32_t>(Little(Take(4), 4)); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U48() { return Little(Take(6), 6); }
    uint64_t U64() { return Little(Take(8), 8); }
    double F64() {
        const uint64_t raw = U64();
        double value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    std::string_view Bytes(std::size_t count) { return Take(count); }
    void Skip(std::size_t count) { Take(count); }

    // An option string: int32 byte count, then the bytes XORed with kOptionsStringKey.
    std::string String() {
        const int32_t count = I32();
        if (count < 0) {
            throw EOptionsFormatError("A stored string has a negative length.");
        }
        const std::string_view raw = Take(static_cast<std::size_t>(count));
        std::string text(raw);
        for (char& c : text) {
            c = static_cast<char>(c ^ kOptionsStringKey);
        }
        return text;
    }

  private:
    std::string_view Take(std::size_t count) {
        if (count > Remaining()) {
            throw EOptionsFormatError("The stored options end before their data.");
        }
        const std::string_view part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }
    static uint64_t Little(std::string_view bytes, int count) {
        uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = value << 8 | static_cast<uint8_t>(bytes[i]);
        }
        return value;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Appends little-endian values to a byte string.
class ByteWriter {
  public:
    void U8(uint8_t value) { out_ += static_cast<char>(value); }
    void U16(uint16_t value) { Little(value, 2); }
    void U32(uint32_t value) { Little(value, 4); }
    void I32(int32_t value) { Little(static_cast<uint32_t>(value), 4); }
    void U48(uint64_t value) { Little(value, 6); }
    void F64(double value) {
        uint64_t raw;
        std::memcpy(&raw, &value, sizeof raw);
        Little(raw, 8);
    }
    void Bytes(std::string_view bytes) { out_ += bytes; }

    // An option string as OptionsReader::String reads it. A text of more than one character
    // whose first CR LF pair is its last two characters loses that pair: a single line is never
    // stored with its line end.
    void String(std::string_view text) {
        if (text.size() > 1 && text.find("\r\n") == text.size() - 2) {
            text.remove_suffix(2);
        }
        I32(static_cast<int32_t>(text.size()));
        for (char c : text) {
            out_ += static_cast<char>(c ^ kOptionsStringKey);
        }
    }

    const std::string& Data() const { return out_; }
    std::string Take() { return std::move(out_); }

  private:
    void Little(uint64_t value, int count) {
        for (int i = 0; i < count; ++i) {
            out_ += static_cast<char>(value >> (8 * i));
        }
    }

    std::string out_;
};

}  // namespace rudevudid::capture
