#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// The text of one line, written through a pointer over the caller's string, whose old content
// it replaces: the line is written over the old text, the string is opened to its whole
// capacity only when the line outgrows that, and it is cut to the line when the writer goes.
// Appending costs a comparison and a copy, and a listing allocates only while its longest line
// grows.
class LineText {
  public:
    explicit LineText(std::string& out)
        : out_(out), begin_(out.data()), cursor_(begin_), end_(begin_ + out.size()) {}
    ~LineText() { out_.resize(Size()); }
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;

    std::size_t Size() const { return static_cast<std::size_t>(cursor_ - begin_); }

    // Takes the text back to its first `size` characters.
    void Truncate(std::size_t size) { cursor_ = begin_ + size; }

    void Append(char c) {
        Reserve(1);
        *cursor_++ = c;
    }

    void Append(std::string_view text) {
        Reserve(text.size());
        std::memcpy(cursor_, text.data(), text.size());
        cursor_ += text.size();
    }

    void AppendBlanks(std::size_t count) {
        Reserve(count);
        std::memset(cursor_, ' ', count);
        cursor_ += count;
    }

    // `value` in at least `digits` upper-case hexadecimal digits.
    void AppendHex(std::uint64_t value, int digits) {
        int length = std::max({static_cast<int>(std::bit_width(value) + 3) / 4, digits, 1});
        Reserve(16);
        if (length > 8) {
            StoreHexDigits(static_cast<std::uint32_t>(value >> 32), length - 8);
            length = 8;
        }
        StoreHexDigits(static_cast<std::uint32_t>(value), length);
    }

    // "+$" or "-$" and the magnitude in `digits` hexadecimal digits.
    void AppendSignedHex(std::int64_t value, int digits) {
        std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
        Append(value < 0 ? "-$" : "+$");
        AppendHex(magnitude, digits);
    }

    // A small number (a register number, a scale, a broadcast count) in decimal.
    void AppendDecimal(unsigned value) {
        if (value >= 10) {
            AppendDecimal(value / 10);
        }
        Append(static_cast<char>('0' + value % 10));
    }

    void Insert(std::size_t position, std::string_view text) {
        Reserve(text.size());
        std::memmove(begin_ + position + text.size(), begin_ + position, Size() - position);
        std::memcpy(begin_ + position, text.data(), text.size());
        cursor_ += text.size();
    }

    // The text from `from` on, as a string of its own.
    std::string Tail(std::size_t from) const { return std::string(begin_ + from, cursor_); }

  private:
    // The last `length` of the eight digits of `value`, made and stored eight at a time: a
    // nibble into each byte, each byte to its digit, the most significant first.
    void StoreHexDigits(std::uint32_t value, int length) {
        static_assert(std::endian::native == std::endian::little);
        std::uint64_t x = value;
        x = ((x & 0xFFFF0000u) << 16) | (x & 0xFFFFu);
        x = ((x & 0x0000FF000000FF00u) << 8) | (x & 0x000000FF000000FFu);
        x = ((x & 0x00F000F000F000F0u) << 4) | (x & 0x000F000F000F000Fu);
        std::uint64_t letters = ((x + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
        x += 0x3030303030303030u + letters * 7;
        x = __builtin_bswap64(x) >> (8 * (8 - length));
        std::memcpy(cursor_, &x, sizeof x);
        cursor_ += length;
    }

    void Reserve(std::size_t count) {
        if (static_cast<std::size_t>(end_ - cursor_) < count) {
            Grow(count);
        }
    }

    // Out of line, so that the appending above stays small enough to be inlined.
    void Grow(std::size_t count);

    std::string& out_;
    char* begin_;
    char* cursor_;
    char* end_;
};

}  // namespace rudevudid::delivery
