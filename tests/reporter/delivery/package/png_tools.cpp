/*
 * Helpers shared by the package tests for inspecting PNG output. External checks run pngcheck and
 * ImageMagick through RunProcess. A chunk reader walks raw PNG bytes, and colour helpers compare
 * or count pixels in packed 3-byte RGB strings. DecodeWithImageMagick converts to a binary PPM and
 * strips its header, so callers get plain pixel bytes that DecodedPng::Pixel indexes.
 */
#include "png_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery::testing {

int PngCheck(const std::string& path) {
    // Only the exit status decides validity; pngcheck's output and errors are shown only when the
    // check fails.
    const auto result = rudevudid::testing::RunProcess("/usr/bin/pngcheck", {"-q", path}, "/");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    return result.status;
}

DecodedPng DecodeWithImageMagick(const std::string& path, const std::string& workFolder) {
    const std::string ppm = workFolder + "decoded.ppm";
    // The ppm: prefix and -depth 8 make convert write a binary PPM with 8-bit channels into the
    // work folder.
    const auto result = rudevudid::testing::RunProcess(
        "/usr/bin/convert", {path, "-depth", "8", "ppm:" + ppm}, workFolder, {}, 120);
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string bytes = rudevudid::testing::ReadAll(ppm);
    DecodedPng decoded;
    std::istringstream header(bytes);
    std::string magic;
    int maximum = 0;
    // A binary PPM header gives the magic P6, the width, the height and the maximum sample value
    // as text; a maximum other than 255 would mean 2-byte samples.
    header >> magic >> decoded.width >> decoded.height >> maximum;
    if (magic != "P6" || maximum != 255) {
        ADD_FAILURE() << "not a PPM of 8-bit channels: " << magic;
        return {};
    }
    // tellg stands just after the maximum value, and a single whitespace byte separates the header
    // from the pixel bytes, hence the + 1.
    const size_t start = static_cast<size_t>(header.tellg()) + 1;  // one blank after the header
    decoded.rgb = bytes.substr(start);
    EXPECT_EQ(decoded.rgb.size(), static_cast<size_t>(decoded.width) * decoded.height * 3);
    return decoded;
}

std::vector<PngChunk> ReadChunks(const std::string& png) {
    auto word = [&](size_t at) {
        return (uint32_t{static_cast<uint8_t>(png[at])} << 24) |
               (uint32_t{static_cast<uint8_t>(png[at + 1])} << 16) |
               (uint32_t{static_cast<uint8_t>(png[at + 2])} << 8) |
               uint32_t{static_cast<uint8_t>(png[at + 3])};
    };
    std::vector<PngChunk> chunks;
    // Starts after the 8-byte signature; a chunk needs 12 bytes for its length, type and CRC
    // beyond its data, so an empty IEND takes exactly 12.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = word(at);
        if (at + 12 + length > png.size()) {
            break;
        }
        chunks.push_back(
            PngChunk{png.substr(at + 4, 4), png.substr(at + 8, length), word(at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

ColourError CompareColours(const std::string& expected, const std::string& actual, int width,
                           const std::function<bool(int x, int y)>& skip) {
    ColourError error;
    uint64_t total = 0;
    uint64_t counted = 0;
    // Walks whole pixels only while both strings still have one, so strings of different sizes are
    // compared over the shorter length.
    for (size_t i = 0; i + 2 < expected.size() && i + 2 < actual.size(); i += 3) {
        const int pixel = static_cast<int>(i / 3);
        // A pixel index maps to x = index % width and y = index / width; with width 4, byte offset
        // 21 is pixel 7 at (3, 1).
        if (skip && skip(pixel % width, pixel / width)) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const int difference = std::abs(static_cast<uint8_t>(expected[i + c]) -
                                            static_cast<uint8_t>(actual[i + c]));
            error.maximum = std::max(error.maximum, difference);
            total += difference;
            ++counted;
        }
    }
    // The mean is over channels, not pixels, and is 0 when every pixel was skipped or there were
    // none.
    error.mean = counted == 0 ? 0 : static_cast<double>(total) / counted;
    return error;
}

// Counts distinct 3-byte triples; a trailing partial pixel is ignored.
size_t DistinctColours(const std::string& rgb) {
    std::set<std::string> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        colours.insert(rgb.substr(i, 3));
    }
    return colours.size();
}

}  // namespace rudevudid::delivery::testing
