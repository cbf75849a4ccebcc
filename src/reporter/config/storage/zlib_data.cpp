/*
 * Compresses and inflates zlib streams for the stored block. DeflateZlib writes a whole stream in
 * one zlib call. ZlibInflater feeds a stream to zlib in pieces of at most 1 GiB, so a caller can
 * stop partway and resume later. InflateZlib and InflateLengthPrefixed build on ZlibInflater,
 * check every result against the caller's limit, and throw EOptionsFormatError for damaged or
 * oversized data. InflateLengthPrefixed first tries InflateZlibExactly, a one-shot libdeflate
 * pass, and falls back to the piecewise inflater only when that pass does not give exactly the
 * announced length.
 */
#include "reporter/config/storage/zlib_data.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "reporter/config/options/errors.h"

namespace rudevudid::capture {

std::string DeflateZlib(std::string_view data, int level) {
    // The bound keeps the input size and compressBound's slightly larger result inside the range
    // that the casts to uLong need; larger input is refused before anything is allocated.
    if (data.size() > UINT_MAX / 2) {
        throw std::length_error("Data too large to compress.");
    }
    // compressBound gives the largest stream compress2 can write, so the call cannot run out of
    // room; on return `size` holds the real length, to which the buffer is trimmed.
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

ZlibInflater::ZlibInflater(std::string_view compressed) : compressed_(compressed) {
    // stream_ is value-initialized, so its allocator fields and next_in are null, as inflateInit
    // expects; failing to start is reported as a format error like any other.
    if (inflateInit(&stream_) != Z_OK) {
        throw EOptionsFormatError("zlib could not start inflating.");
    }
}

ZlibInflater::~ZlibInflater() {
    // Copying is deleted, so zlib's state is released exactly once.
    inflateEnd(&stream_);
}

std::size_t ZlibInflater::Fill(char* out, std::size_t size) {
    std::size_t produced = 0;
    // After the end mark has been seen, further calls return 0 without touching zlib.
    while (produced < size && !ended_) {
        // New input is handed over only after zlib has taken the previous piece. Pieces are capped
        // at 1 GiB because avail_in is a uInt, so a view longer than 4 GiB is still fed whole.
        // offered_ counts every byte handed over so far.
        if (stream_.avail_in == 0 && offered_ < compressed_.size()) {
            const std::size_t chunk =
                std::min<std::size_t>(compressed_.size() - offered_, 1u << 30);
            stream_.next_in =
                reinterpret_cast<Bytef*>(const_cast<char*>(compressed_.data() + offered_));
            stream_.avail_in = static_cast<uInt>(chunk);
            offered_ += chunk;
        }
        // The output window is capped the same way, for avail_out.
        const std::size_t room = std::min<std::size_t>(size - produced, 1u << 30);
        stream_.next_out = reinterpret_cast<Bytef*>(out + produced);
        stream_.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream_, Z_NO_FLUSH);
        // Z_BUF_ERROR only means no progress was possible this round, and it is not damage by
        // itself; any other code besides Z_OK and Z_STREAM_END is.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            throw EOptionsFormatError("The compressed data cannot be inflated.");
        }
        // The drop in avail_out is what this round wrote.
        produced += room - stream_.avail_out;
        ended_ = result == Z_STREAM_END;
        // If the caller's room is used up, the buffer error just means the buffer is full, and the
        // loop ends normally on its condition.
        if (result == Z_BUF_ERROR && stream_.avail_out > 0 && offered_ == compressed_.size()) {
            // No progress was possible: every byte was offered and the stream has not ended.
            throw EOptionsFormatError("The compressed data ends before its end mark.");
        }
    }
    return produced;
}

std::size_t ZlibInflater::used() const {
    // avail_in is the unread rest of the last piece handed over. The difference is therefore how
    // far into `compressed` zlib has read; after the end mark, it is the stream's compressed
    // length.
    return offered_ - stream_.avail_in;
}

bool InflateZlibExactly(std::string_view compressed, char* out, std::size_t size) {
    // A decompressor is allocated for each call and freed before returning, whatever the result.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) {
        throw std::bad_alloc();
    }
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(
        decompressor, compressed.data(), compressed.size(), out, size, &produced);
    libdeflate_free_decompressor(decompressor);
    // With a count pointer given, libdeflate reports success for a stream shorter than `size`, so
    // the produced count must also match. A longer stream fails on insufficient space.
    return result == LIBDEFLATE_SUCCESS && produced == size;
}

namespace {

[[noreturn]] void Oversized() {
    throw EOptionsFormatError("The compressed data inflates beyond its limit.");
}

}  // namespace

std::string InflateZlib(std::string_view compressed, std::size_t limit, std::size_t* used) {
    ZlibInflater inflater(compressed);
    // Inflated straight into the result, which grows by doubling: no second copy of data that
    // may be megabytes, inflated while a failure is reported.
    std::string out(std::min(limit, std::max<std::size_t>(compressed.size() * 4, 16384)), '\0');
    std::size_t produced = 0;
    for (;;) {
        produced += inflater.Fill(out.data() + produced, out.size() - produced);
        if (inflater.ended()) {
            break;
        }
        if (out.size() == limit) {
            // Full to the limit: one more byte decides between "ends here" and "too large".
            char probe = 0;
            if (inflater.Fill(&probe, 1) != 0) {
                Oversized();
            }
            break;
        }
        // The doubling is capped at limit. With limit 100000, a size of 65536 grows to 100000
        // rather than 131072, so the last round fills exactly to the limit and the probe decides.
        out.resize(out.size() > limit / 2 ? limit : out.size() * 2);
    }
    // Drops the unused tail of the last growth step.
    out.resize(produced);
    if (used != nullptr) {
        *used = inflater.used();
    }
    return out;
}

std::string InflateLengthPrefixed(std::string_view compressed, std::size_t limit) {
    ZlibInflater inflater(compressed);
    char prefix[4] = {};
    // The same inflater continues after the prefix on the fallback path, so the length bytes are
    // not inflated twice there.
    if (inflater.Fill(prefix, sizeof prefix) < sizeof prefix) {
        throw EOptionsFormatError("The compressed data ends before its length.");
    }
    // The top byte is widened before its 24-bit shift, so a value of 0x80 or more cannot shift
    // into an int's sign bit.
    const std::size_t length = static_cast<std::uint8_t>(prefix[0]) |
                               static_cast<std::uint8_t>(prefix[1]) << 8 |
                               static_cast<std::uint8_t>(prefix[2]) << 16 |
                               static_cast<std::size_t>(static_cast<std::uint8_t>(prefix[3])) << 24;
    // The limit counts the four length bytes too: with limit 1000, any length above 996 is
    // refused. The min keeps the subtraction from wrapping when limit is below 4.
    if (length > limit - std::min(limit, sizeof prefix)) {
        Oversized();
    }
    // A length that the compressed bytes cannot hold is damage: nothing is allocated for it.
    if (length / kZlibMostExpansion > compressed.size()) {
        // With 10 compressed bytes, lengths up to 11351 pass (11351 / 1032 is 10), and 11352 lands
        // here.
        throw EOptionsFormatError("The compressed data is shorter than its length says.");
    }
    // Most streams hold the length and the data and nothing after them: inflated at once, the
    // length included, which is then moved out.
    std::string out(sizeof prefix + length, '\0');
    // The one-shot pass reads the stream from its start, apart from `inflater`, which has taken
    // only the prefix. It fails when the data is shorter than announced or has bytes after it, and
    // the piecewise path then tells those cases apart.
    if (InflateZlibExactly(compressed, out.data(), out.size())) {
        // The data is moved down over the length bytes in place, not copied to a second string.
        out.erase(0, sizeof prefix);
        return out;
    }
    // Resumes the inflater right after the four length bytes.
    out.resize(length);
    if (inflater.Fill(out.data(), length) < length) {
        throw EOptionsFormatError("The compressed data is shorter than its length says.");
    }
    // What follows is inflated and dropped: a damaged stream is refused whole, as before.
    std::size_t total = sizeof prefix + length;
    // The trailing data goes through a fixed 4 KiB scratch buffer. Fill still throws on damage
    // there, and the total is held to limit without any allocation.
    char rest[4096];
    while (!inflater.ended()) {
        total += inflater.Fill(rest, sizeof rest);
        if (total > limit) {
            Oversized();
        }
    }
    return out;
}

}  // namespace rudevudid::capture
