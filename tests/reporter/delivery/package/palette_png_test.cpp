/*
 * Checks EncodePalettePng and WritePalettePng byte by byte against the PNG format, then against
 * outside tools. Picture builds an indexed picture from a fixed-seed generator, so every run
 * encodes the same bytes. ReadChunks from png_tools splits the result into chunks, and Inflate
 * rebuilds the raw scanlines from the joined IDAT data. pngcheck and ImageMagick then confirm that
 * other decoders accept the file and see the intended colours. A second test sweeps heights around
 * an IDAT slice boundary, and a third checks that a failed write leaves no file.
 */
#include "reporter/outputs/package/palette_png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <random>

#include "png_tools.h"
#include "reporter/base/codecs/png_crc.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

// Palette entry i is {i, 255 - i, i * 7} cast to bytes, so entry 5 is 5, 250, 35. Indices are
// either generator noise, which spreads the data over several IDAT chunks, or runs of 13 equal
// indices that cycle through the palette.
IndexedPicture Picture(int width, int height, int colours, bool noisy) {
    IndexedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.paletteSize = colours;
    for (int i = 0; i < colours; ++i) {
        picture.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>(i * 7)};
    }
    // A fixed seed makes the noisy pictures, and so the encoded bytes and chunk counts, the same
    // from run to run.
    std::mt19937 random(5);
    picture.indices.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < picture.indices.size(); ++i) {
        // For 200 colours in the plain layout, pixel 2600 gets index (2600 / 13) % 200 = 0, the
        // same index as pixel 0.
        picture.indices[i] = static_cast<uint8_t>(noisy ? random() % colours : (i / 13) % colours);
    }
    return picture;
}

// Inflates a whole zlib stream through repeated 64 KiB output passes until inflate stops returning
// Z_OK. Any end status other than Z_STREAM_END, such as a truncated stream, is recorded as a test
// failure, while the partial output is still returned.
std::string Inflate(const std::string& compressed) {
    std::string out;
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out counts the unused bytes of the buffer, so the buffer size minus it is what
        // this pass produced.
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    EXPECT_EQ(status, Z_STREAM_END);
    return out;
}

struct LayoutCase {
    const char* label;
    int width;
    int height;
    bool noisy;
};

// Odd widths check that each scanline is exactly 1 + width bytes with no padding, a single pixel
// checks the smallest picture, and the two noisy cases are large enough to need more than one IDAT
// slice.
constexpr LayoutCase kLayoutCases[] = {
    {"odd width: rows are not padded", 1001, 7, false},
    {"one pixel", 1, 1, false},
    {"several IDAT chunks", 1024, 900, true},
    {"several IDAT chunks, odd size", 777, 1333, true},
};

// Signature, IHDR, a PLTE of 256 entries, IDAT slices of exactly 262143 bytes but the last,
// IEND, every CRC right; the data inflates to filter byte 0 and width indices per row.
TEST(PalettePng, ChunksAreLaidOutAsSlicesOfOneStream) {
    TempFolder temp;
    for (const LayoutCase& testCase : kLayoutCases) {
        SCOPED_TRACE(testCase.label);
        const IndexedPicture picture =
            Picture(testCase.width, testCase.height, 200, testCase.noisy);
        const std::string png = EncodePalettePng(picture);
        // Every PNG starts with this fixed 8-byte signature, which ReadChunks skips before it
        // reads chunks.
        ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        const auto chunks = testing::ReadChunks(png);
        ASSERT_GE(chunks.size(), 4u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        // IHDR holds width and height as big-endian 32-bit values, then bit depth 8, colour type 3
        // (palette indices), and compression, filter and interlace methods of 0; width 1001 gives
        // the bytes 0, 0, 3, 233.
        const std::string expectedHeader{static_cast<char>(testCase.width >> 24),
                                         static_cast<char>(testCase.width >> 16),
                                         static_cast<char>(testCase.width >> 8),
                                         static_cast<char>(testCase.width),
                                         static_cast<char>(testCase.height >> 24),
                                         static_cast<char>(testCase.height >> 16),
                                         static_cast<char>(testCase.height >> 8),
                                         static_cast<char>(testCase.height),
                                         8,
                                         3,
                                         0,
                                         0,
                                         0};
        EXPECT_EQ(chunks[0].data, expectedHeader);
        EXPECT_EQ(chunks[1].type, "PLTE");
        // PLTE is expected to hold 256 entries of 3 bytes even though paletteSize is 200: entry 5
        // is 5, 250, 35 as Picture set it, and the 56 entries past paletteSize must be all zero.
        ASSERT_EQ(chunks[1].data.size(), 768u);
        EXPECT_EQ(chunks[1].data.substr(3 * 5, 3), std::string("\x05\xfa\x23", 3));
        EXPECT_EQ(chunks[1].data.substr(3 * 200), std::string(3 * 56, '\0'));
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());

        std::string stream;
        // Everything between PLTE and IEND must be IDAT, and their data joined in order must form
        // a single zlib stream.
        for (size_t i = 2; i + 1 < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].type, "IDAT");
            if (i + 2 < chunks.size()) {
                EXPECT_EQ(chunks[i].data.size(), kIdatChunkSize) << "chunk " << i;
            }
            stream += chunks[i].data;
        }
        // More than five chunks means at least three IDAT slices beside IHDR, PLTE and IEND.
        if (testCase.noisy) {
            EXPECT_GT(chunks.size(), 5u);
        }
        for (const auto& chunk : chunks) {
            // A chunk's CRC covers its type and data but not its length, so PngCrc is seeded with
            // 0, run over the type, then continued over the data.
            EXPECT_EQ(chunk.storedCrc, capture::PngCrc(capture::PngCrc(0, chunk.type), chunk.data))
                << chunk.type;
        }
        const std::string raw = Inflate(stream);
        // Each row inflates to one filter byte plus width index bytes, so 1001 by 7 gives 1002 * 7
        // = 7014 bytes.
        ASSERT_EQ(raw.size(), static_cast<size_t>(testCase.width + 1) * testCase.height);
        for (int y = 0; y < testCase.height; ++y) {
            const size_t row = static_cast<size_t>(y) * (testCase.width + 1);
            // Filter type 0 leaves the row's bytes as the indices themselves, so they compare
            // directly with picture.indices.
            ASSERT_EQ(raw[row], 0) << "filter byte of row " << y;
            ASSERT_EQ(0, raw.compare(row + 1, testCase.width,
                                     reinterpret_cast<const char*>(picture.indices.data()) +
                                         static_cast<size_t>(y) * testCase.width,
                                     testCase.width));
        }

        const std::string path = temp.Path() + "picture.png";
        // The file written must hold exactly the bytes that EncodePalettePng returned for the same
        // picture.
        ASSERT_TRUE(WritePalettePng(picture, path));
        EXPECT_EQ(ReadAll(path), png);
        EXPECT_EQ(testing::PngCheck(path), 0);
        const testing::DecodedPng decoded = testing::DecodeWithImageMagick(path, temp.Path());
        ASSERT_EQ(decoded.width, testCase.width);
        ASSERT_EQ(decoded.height, testCase.height);
        // Pixels are sampled every third row and fifth column, and each is compared with its
        // palette colour packed the way DecodedPng::Pixel packs red, green and blue.
        for (int y = 0; y < testCase.height; y += 3) {
            for (int x = 0; x < testCase.width; x += 5) {
                const PaletteColour colour =
                    picture.palette[picture.indices[static_cast<size_t>(y) * testCase.width + x]];
                ASSERT_EQ(decoded.Pixel(x, y), (uint32_t{colour.red} << 16) |
                                                   (uint32_t{colour.green} << 8) | colour.blue);
            }
        }
    }
}

// The zlib stream may still hold output when it is finished: sizes around a multiple of the
// slice size end with full slices and a short last one, never an empty chunk.
TEST(PalettePng, StreamsEndingNearASliceBoundaryHaveNoEmptyChunk) {
    // Width 1023 plus the filter byte makes rows of 1024 bytes, so these noisy pictures inflate to
    // between 261120 and 268288 bytes, a range around one slice size.
    for (int height = 255; height <= 262; ++height) {
        SCOPED_TRACE(height);
        const auto chunks = testing::ReadChunks(EncodePalettePng(Picture(1023, height, 256, true)));
        for (size_t i = 2; i + 1 < chunks.size(); ++i) {
            // No IDAT may be empty, including the last one, which holds whatever zlib still had to
            // emit when the stream finished.
            EXPECT_FALSE(chunks[i].data.empty());
            if (i + 2 < chunks.size()) {
                EXPECT_EQ(chunks[i].data.size(), kIdatChunkSize);
            }
        }
    }
}

TEST(PalettePng, FileThatCannotBeWrittenLeavesNothing) {
    TempFolder temp;
    // A regular file used as a folder makes the path impossible to create, so the write must fail
    // and nothing may appear there.
    const std::string notAFolder = temp.Write("file", "x");
    EXPECT_FALSE(WritePalettePng(Picture(4, 4, 2, false), notAFolder + "/picture.png"));
    EXPECT_FALSE(std::filesystem::exists(notAFolder + "/picture.png"));
}

}  // namespace
}  // namespace rudevudid::delivery
