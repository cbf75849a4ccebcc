#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "reporter/outputs/package/picture.h"

namespace rudevudid::delivery {

// The size of the IDAT chunks of the PNG: all but the last carry exactly this many bytes of
// the zlib stream, which is produced through one buffer of this size.
inline constexpr std::size_t kIdatChunkSize = 262143;

// Receives the bytes of the file in order.
using PngSink = std::function<void(std::string_view bytes)>;

// Encodes the picture as an 8-bit palette PNG: signature, IHDR (colour type 3), PLTE with 256
// entries, the image data (each row: filter byte 0 and the row's indices) as one zlib stream of
// level 9 cut into IDAT chunks of kIdatChunkSize bytes, IEND. Besides the picture only the
// chunk buffer is held: each chunk goes to `out` as soon as it is full.
void EncodePalettePng(const IndexedPicture& picture, const PngSink& out);

// The same as the file's bytes.
std::string EncodePalettePng(const IndexedPicture& picture);

// Writes the PNG to `path` as a new file in place of anything of that name (ReplaceWithNewFile's
// rule); false, and no file, when it cannot be written whole.
bool WritePalettePng(const IndexedPicture& picture, const std::string& path);

}  // namespace rudevudid::delivery
