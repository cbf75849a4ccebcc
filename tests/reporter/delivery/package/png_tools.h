#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rudevudid::delivery::testing {

// A picture as ImageMagick decodes it: rows from the top, 3 bytes per pixel.
struct DecodedPng {
    int width = 0;
    int height = 0;
    std::string rgb;

    uint32_t Pixel(int x, int y) const {
        const auto* p =
            reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

// pngcheck's status for the file (0: a valid PNG).
int PngCheck(const std::string& path);

// The file decoded by Debian's ImageMagick (/usr/bin/convert), through a PPM in `workFolder`.
DecodedPng DecodeWithImageMagick(const std::string& path, const std::string& workFolder);

// One chunk of a PNG file as it is stored.
struct PngChunk {
    std::string type;
    std::string data;
    uint32_t storedCrc = 0;
};

// The chunks after the signature; stops at the end or at a chunk that runs past it.
std::vector<PngChunk> ReadChunks(const std::string& png);

// Per-channel differences between two pictures of the same size, skipping pixels for which
// `skip` answers true.
struct ColourError {
    int maximum = 0;
    double mean = 0;
};
ColourError CompareColours(const std::string& expected, const std::string& actual, int width,
                           const std::function<bool(int x, int y)>& skip);

size_t DistinctColours(const std::string& rgb);

}  // namespace rudevudid::delivery::testing
