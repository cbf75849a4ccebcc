#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rudevudid::capture {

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
