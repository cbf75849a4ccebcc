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
        static constexpr char kDigits[] = "0123456789ABCDEF";
        int needed = (std::bit_width(value) + 3) / 4;
        std::size_t length = static_cast<std::size_t>(std::max({needed, digits, 1}));
        Reserve(length);
        for (char* digit = cursor_ + length; digit != cursor_; value >>= 4) {
            *--digit = kDigits[value & 0x0F];
        }
        cursor_ += length;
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
