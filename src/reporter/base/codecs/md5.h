#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rudevudid::capture {

using Md5Digest = std::array<uint8_t, 16>;

// MD5 as RFC 1321 defines it, fed in pieces: Update any number of times, then Final once.
class Md5Context {
  public:
    Md5Context();
    void Update(std::string_view bytes);
    Md5Digest Final();

  private:
    void Transform(const uint8_t block[64]);

    uint32_t state_[4];
    uint64_t bitCount_ = 0;
    uint8_t buffer_[64] = {};
    std::size_t buffered_ = 0;
};

// The MD5 digest of the bytes.
Md5Digest Md5(std::string_view bytes);

// The digest as 32 lower-case hexadecimal digits, the form of RFC 1321's test suite.
std::string Md5Hex(const Md5Digest& digest);

}  // namespace rudevudid::capture
