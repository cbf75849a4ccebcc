/*
 * Tests ReduceColours, the octree reduction of an RGB picture to an indexed picture with at most
 * 256 palette entries. PictureOf builds pictures from a colour function, and ColourOf looks up
 * each output pixel through its palette index. The cases cover exact palettes for few colours, the
 * order of the palette, nearest-entry mapping for many colours, and an empty picture.
 */
#include "reporter/outputs/package/colour_reduction.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <set>

namespace rudevudid::delivery {
namespace {

RgbPicture PictureOf(int width, int height,
                     const std::function<PaletteColour(int x, int y)>& colourAt) {
    RgbPicture picture{width, height, {}};
    // Three bytes per pixel (red, green, blue). Width is widened to size_t before multiplying, and
    // the buffer is sized before Pixel writes into it.
    picture.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const PaletteColour colour = colourAt(x, y);
            uint8_t* pixel = picture.Pixel(x, y);
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
        }
    }
    return picture;
}

PaletteColour ColourOf(const IndexedPicture& reduced, int x, int y) {
    // Indices are stored row by row, width entries to a row.
    return reduced.palette[reduced.indices[static_cast<size_t>(y) * reduced.width + x]];
}

PaletteColour PixelOf(const RgbPicture& picture, int x, int y) {
    const uint8_t* pixel = picture.Pixel(x, y);
    return {pixel[0], pixel[1], pixel[2]};
}

struct ExactCase {
    const char* label;
    int colours;
};

constexpr ExactCase kExactCases[] = {
    {"one colour", 1}, {"two colours", 2}, {"neighbouring colours", 37}, {"256 colours", 256}};

// A picture of at most 256 distinct colours keeps every one of them exactly.
TEST(ColourReduction, AtMost256ColoursStayExact) {
    for (const ExactCase& testCase : kExactCases) {
        SCOPED_TRACE(testCase.label);
        // Colours one step apart in every channel: they share octree branches down to the
        // last level, where a reduction would merge them.
        const RgbPicture picture = PictureOf(64, 40, [&](int x, int y) {
            // Colour n, from 0 to colours-1, is (100 + n mod 7, n / 7, n), so blue alone keeps all
            // colours distinct. For example, n = 37 gives (102, 5, 37).
            const int n = (y * 64 + x) % testCase.colours;
            return PaletteColour{static_cast<uint8_t>(100 + n % 7), static_cast<uint8_t>(n / 7),
                                 static_cast<uint8_t>(n)};
        });
        const IndexedPicture reduced = ReduceColours(picture);
        // The palette size equals the colour count only if nothing was merged or duplicated.
        EXPECT_EQ(reduced.paletteSize, testCase.colours);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                ASSERT_EQ(ColourOf(reduced, x, y), PixelOf(picture, x, y)) << x << "," << y;
            }
        }
        // Unused palette entries are left as all-zero colours.
        for (int i = reduced.paletteSize; i < 256; ++i) {
            EXPECT_EQ(reduced.palette[i], PaletteColour{}) << i;
        }
    }
}

// The palette is the tree's leaves in depth-first order: children in the order of their
// index bits red, green, blue.
TEST(ColourReduction, PaletteFollowsTheTreeOrder) {
    const PaletteColour colours[] = {
        {255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0}, {0, 255, 0}};
    // The colours appear out of tree order, so the palette order cannot come from first
    // appearance.
    const RgbPicture picture = PictureOf(5, 1, [&](int x, int) { return colours[x]; });
    const IndexedPicture reduced = ReduceColours(picture);
    ASSERT_EQ(reduced.paletteSize, 5);
    const PaletteColour inTreeOrder[] = {
        {0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(reduced.palette[i], inTreeOrder[i]) << i;
    }
}

// More colours than the palette holds: at most 256 entries, every pixel on its nearest one,
// and the error that the merged branches allow.
TEST(ColourReduction, ManyColoursAreMappedToTheNearestOfAtMost256) {
    // A fixed seed keeps the 60000 random pixels the same on every run.
    std::mt19937 random(11);
    const RgbPicture picture = PictureOf(300, 200, [&](int, int) {
        return PaletteColour{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                             static_cast<uint8_t>(random())};
    });
    const IndexedPicture reduced = ReduceColours(picture);
    EXPECT_LE(reduced.paletteSize, 256);
    // More than 64 entries shows the reduction did not merge down to a handful of colours.
    EXPECT_GT(reduced.paletteSize, 64);
    auto distance = [](PaletteColour a, PaletteColour b) {
        const int dr = a.red - b.red;
        const int dg = a.green - b.green;
        const int db = a.blue - b.blue;
        return dr * dr + dg * dg + db * db;
    };
    // Every 7th row and 3rd column are sampled, 29 rows by 100 columns, to bound the brute-force
    // search.
    for (int y = 0; y < picture.height; y += 7) {
        for (int x = 0; x < picture.width; x += 3) {
            const PaletteColour pixel = PixelOf(picture, x, y);
            int best = INT32_MAX;
            for (int i = 0; i < reduced.paletteSize; ++i) {
                best = std::min(best, distance(reduced.palette[i], pixel));
            }
            // The chosen entry must be as close as the best one by squared distance; ties with
            // other entries are allowed.
            ASSERT_EQ(distance(ColourOf(reduced, x, y), pixel), best) << x << "," << y;
        }
    }
}

TEST(ColourReduction, EmptyPictureGivesAnEmptyPalette) {
    // A default RgbPicture has no pixels.
    const IndexedPicture reduced = ReduceColours(RgbPicture{});
    EXPECT_EQ(reduced.paletteSize, 0);
    EXPECT_TRUE(reduced.indices.empty());
}

}  // namespace
}  // namespace rudevudid::delivery
