/*
 * Turns an IndexedPicture into PNG bytes and hands them to a PngSink in file order: signature,
 * IHDR, PLTE, one or more IDAT chunks, then IEND. PutChunk frames each chunk with its big-endian
 * length and CRC. IdatWriter deflates the rows into one fixed buffer and emits the buffer as an
 * IDAT chunk whenever it fills, so besides the picture only that buffer is held. The string
 * overload collects the sink's bytes, and WritePalettePng streams them into a file.
 */
#include "reporter/outputs/package/palette_png.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "reporter/base/codecs/png_crc.h"
#include "reporter/outputs/package/new_file.h"

namespace rudevudid::delivery {

namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";

// Appends the four bytes of `value`, most significant first, so 640 (0x280) becomes 00 00 02 80.
void PutBigEndian(std::string& out, uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

void PutChunk(const PngSink& out, std::string_view type, std::string_view data) {
    std::string length;
    PutBigEndian(length, static_cast<uint32_t>(data.size()));
    std::string crc;
    // The CRC covers the type and then the data but not the length, so the type's CRC seeds the
    // data's.
    PutBigEndian(crc, capture::PngCrc(capture::PngCrc(0, type), data));
    out(length);
    out(type);
    out(data);
    out(crc);
}

// The image data: one zlib stream of level 9 over every row (filter byte 0, then the row's
// indices), produced through one buffer of kIdatChunkSize bytes that becomes an IDAT chunk
// each time it is full.
class IdatWriter {
  public:
    explicit IdatWriter(const PngSink& out) : out_(out), buffer_(kIdatChunkSize) {
        if (deflateInit(&stream_, Z_BEST_COMPRESSION) != Z_OK) {
            throw std::runtime_error("deflateInit");
        }
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<uInt>(buffer_.size());
    }
    ~IdatWriter() { deflateEnd(&stream_); }
    IdatWriter(const IdatWriter&) = delete;
    IdatWriter& operator=(const IdatWriter&) = delete;

    // Deflate takes input only while output space is left, so the loop alternates deflating and
    // emptying a full buffer until all `size` bytes are consumed.
    void Compress(const uint8_t* bytes, size_t size) {
        stream_.next_in = const_cast<Bytef*>(bytes);
        stream_.avail_in = static_cast<uInt>(size);
        while (stream_.avail_in > 0) {
            if (deflate(&stream_, Z_NO_FLUSH) == Z_STREAM_ERROR) {
                throw std::runtime_error("deflate");
            }
            FlushWhenFull();
        }
    }

    void Finish() {
        for (;;) {
            const int status = deflate(&stream_, Z_FINISH);
            if (status == Z_STREAM_END) {
                break;
            }
            // Z_BUF_ERROR here means the buffer is full and deflate could make no progress;
            // FlushWhenFull empties it and the next round goes on.
            if (status != Z_OK && status != Z_BUF_ERROR) {
                throw std::runtime_error("deflate");
            }
            FlushWhenFull();
        }
        // The last, partly filled buffer becomes the final IDAT chunk; if the stream ended exactly
        // on a full buffer, that whole buffer goes out here.
        const size_t filled = buffer_.size() - stream_.avail_out;
        if (filled > 0) {
            PutChunk(out_, "IDAT", Filled(filled));
        }
    }

  private:
    std::string_view Filled(size_t size) const {
        return {reinterpret_cast<const char*>(buffer_.data()), size};
    }

    void FlushWhenFull() {
        if (stream_.avail_out == 0) {
            PutChunk(out_, "IDAT", Filled(buffer_.size()));
            stream_.next_out = buffer_.data();
            stream_.avail_out = static_cast<uInt>(buffer_.size());
        }
    }

    const PngSink& out_;
    std::vector<Bytef> buffer_;
    z_stream stream_{};
};

}  // namespace

void EncodePalettePng(const IndexedPicture& picture, const PngSink& out) {
    out(kSignature);

    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(picture.width));
    PutBigEndian(header, static_cast<uint32_t>(picture.height));
    header += std::string_view("\x08\x03\x00\x00\x00", 5);  // depth 8, palette, no interlace
    PutChunk(out, "IHDR", header);

    std::string palette;
    // The palette is a fixed array of 256, so PLTE always carries 768 bytes, including the black
    // entries beyond paletteSize.
    for (const PaletteColour& colour : picture.palette) {
        palette += static_cast<char>(colour.red);
        palette += static_cast<char>(colour.green);
        palette += static_cast<char>(colour.blue);
    }
    PutChunk(out, "PLTE", palette);

    IdatWriter idat(out);
    constexpr uint8_t kFilterNone = 0;
    const size_t width = static_cast<size_t>(picture.width);
    for (int y = 0; y < picture.height; ++y) {
        // Each row is its filter byte followed by `width` indices, so a 3 by 2 picture feeds 8
        // bytes to deflate.
        idat.Compress(&kFilterNone, 1);
        idat.Compress(picture.indices.data() + y * width, width);
    }
    // Must follow the last row: it ends the zlib stream and emits the remaining bytes, and IEND
    // must come after them.
    idat.Finish();

    PutChunk(out, "IEND", {});
}

std::string EncodePalettePng(const IndexedPicture& picture) {
    std::string png;
    EncodePalettePng(picture, [&png](std::string_view bytes) { png += bytes; });
    return png;
}

bool WritePalettePng(const IndexedPicture& picture, const std::string& path) {
    // A new file of the user's alone, as a picture of the user's screen should be.
    return ReplaceWithNewFile(path, [&picture](std::FILE* file) {
        bool written = true;
        // Once a write falls short, `written` stays false and the && skips every later fwrite, so
        // the remaining bytes are encoded but not written.
        EncodePalettePng(picture, [&](std::string_view bytes) {
            written = written && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        });
        return written;
    });
}

}  // namespace rudevudid::delivery
