#include "reporter/capture/storage/zlib_data.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "reporter/capture/options/errors.h"

namespace rudevudid::capture {

std::string DeflateZlib(std::string_view data, int level) {
    if (data.size() > UINT_MAX / 2) {
        throw std::length_error("Data too large to compress.");
    }
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    const int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.data()),
                                 static_cast<uLong>(data.size()), level);
    if (result != Z_OK) {
        throw std::runtime_error("zlib could not compress the data.");
    }
    out.resize(size);
    return out;
}

std::string InflateZlib(std::string_view compressed, std::size_t limit, std::size_t* used) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw EOptionsFormatError("zlib could not start inflating.");
    }
    std::string out;
    char buffer[16384];
    std::size_t offered = 0;
    const auto fail = [&](const char* message) {
        inflateEnd(&stream);
        throw EOptionsFormatError(message);
    };
    for (;;) {
        if (stream.avail_in == 0 && offered < compressed.size()) {
            const std::size_t chunk = std::min<std::size_t>(compressed.size() - offered, 1u << 30);
            stream.next_in =
                reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + offered));
            stream.avail_in = static_cast<uInt>(chunk);
            offered += chunk;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            fail("The compressed data cannot be inflated.");
        }
        const std::size_t produced = sizeof buffer - stream.avail_out;
        if (produced > limit - out.size()) {
            fail("The compressed data inflates beyond its limit.");
        }
        out.append(buffer, produced);
        if (result == Z_STREAM_END) {
            break;
        }
        if (result == Z_BUF_ERROR) {
            // No progress was possible: every byte was offered and the stream has not ended.
            fail("The compressed data ends before its end mark.");
        }
    }
    if (used != nullptr) {
        *used = offered - stream.avail_in;
    }
    inflateEnd(&stream);
    return out;
}

}  // namespace rudevudid::capture
