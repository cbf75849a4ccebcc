#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rudevudid::delivery {

// A captured picture: rows from the top, 3 bytes (red, green, blue) per pixel, no padding.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 3 bytes

    uint8_t* Pixel(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const uint8_t* Pixel(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

struct PaletteColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const PaletteColour&) const = default;
};

// A picture of palette indices: rows from the top, one byte per pixel, no padding. Entries of
// the palette that the colour reduction did not produce are black.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::array<PaletteColour, 256> palette{};
    int paletteSize = 0;           // entries produced by the colour reduction
    std::vector<uint8_t> indices;  // width * height bytes
};

}  // namespace rudevudid::delivery
