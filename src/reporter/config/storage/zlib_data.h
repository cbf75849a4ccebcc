#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// zlib's format cannot expand data more than about 1032 times: a larger size said of a stream is
// damage.
inline constexpr std::size_t kZlibMostExpansion = 1032;

// One zlib stream (RFC 1950) inflated piece by piece into the caller's memory: a reader that
// needs only the start of the data stops early and goes on later where it stopped.
class ZlibInflater {
  public:
    explicit ZlibInflater(std::string_view compressed);
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    // Inflates into out[0, size) until it is full or the stream ends; returns the bytes written.
    // Throws EOptionsFormatError when the stream is corrupt or ends before its end mark.
    std::size_t Fill(char* out, std::size_t size);

    bool ended() const { return ended_; }
    // The compressed bytes the stream has taken so far.
    std::size_t used() const;

  private:
    std::string_view compressed_;
    z_stream stream_{};
    std::size_t offered_ = 0;
    bool ended_ = false;
};

// Inflates the zlib stream `compressed`, whose data is known to be `size` bytes, into
// out[0, size) at once. False when the stream is damaged, or its data is not `size` bytes long.
bool InflateZlibExactly(std::string_view compressed, char* out, std::size_t size);

// A zlib stream (RFC 1950) of the data, at the given level (9: smallest).
std::string DeflateZlib(std::string_view data, int level = 9);

// The data of the zlib stream at the start of `compressed`. Throws EOptionsFormatError when the
// stream is corrupt, ends before its end mark, or would inflate to more than `limit` bytes.
// `used`, when given, receives the number of compressed bytes the stream took.
std::string InflateZlib(std::string_view compressed, std::size_t limit,
                        std::size_t* used = nullptr);

// The bytes of a zlib stream whose data is a 32-bit little-endian length and that many bytes,
// inflated straight into a result of that length; bytes after them are checked and dropped.
// Throws EOptionsFormatError as InflateZlib does (`limit` counting the length too), and when the
// data is shorter than its length says.
std::string InflateLengthPrefixed(std::string_view compressed, std::size_t limit);

}  // namespace rudevudid::capture
