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
    // Inflated straight into the result, which grows by doubling: a module's debug data is a
    // megabyte or more, inflated while a failure is reported, and going through a small buffer
    // copied every byte once more and made zlib copy its window on every call.
    std::string out(std::min(limit, std::max<std::size_t>(compressed.size() * 4, 16384)), '\0');
    std::size_t produced = 0;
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
        if (produced == out.size()) {
            if (out.size() == limit) {
                // Full to the limit: one more byte decides between "ends here" and "too large".
                char probe = 0;
                stream.next_out = reinterpret_cast<Bytef*>(&probe);
                stream.avail_out = 1;
                const int result = inflate(&stream, Z_NO_FLUSH);
                if (stream.avail_out == 0) {
                    fail("The compressed data inflates beyond its limit.");
                }
                if (result == Z_STREAM_END) {
                    break;
                }
                if (result != Z_OK) {
                    fail(result == Z_BUF_ERROR ? "The compressed data ends before its end mark."
                                               : "The compressed data cannot be inflated.");
                }
                continue;
            }
            out.resize(out.size() > limit / 2 ? limit : out.size() * 2);
        }
        const std::size_t room = std::min<std::size_t>(out.size() - produced, 1u << 30);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            fail("The compressed data cannot be inflated.");
        }
        produced += room - stream.avail_out;
        if (result == Z_STREAM_END) {
            break;
        }
        if (result == Z_BUF_ERROR && produced < out.size()) {
            // No progress was possible: every byte was offered and the stream has not ended.
            fail("The compressed data ends before its end mark.");
        }
    }
    out.resize(produced);
    if (used != nullptr) {
        *used = offered - stream.avail_in;
    }
    inflateEnd(&stream);
    return out;
}
}  // namespace rudevudid::capture
