/*
 * Small text helpers for the web outputs: percent encoding and decoding, the pieces of a
 * multipart/form-data body, and reading a file into a request buffer. The multipart helpers only
 * build strings. For one body, a caller writes a FieldPart for each field, then FilePartHead, the
 * file's bytes and CR LF for each file, and finally ClosingBoundary, all with one boundary from
 * MakeBoundary.
 */
#include "reporter/outputs/web/form_encoding.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace rudevudid::delivery {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Returns -1 for anything that is not a hexadecimal digit, so UrlDecode can test both digits
// before it decodes.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string UrlEncode(std::string_view text) {
    std::string encoded;
    // Three bytes per input byte is the most encoding can take.
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The cast keeps bytes above 127 in the range isalnum accepts. A space gives "%20", and
        // the UTF-8 bytes C3 A9 give "%C3%A9".
        if (std::isalnum(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

std::string UrlDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "a%2Fb" gives "a/b". "%4" at the end and "%zz" are copied as they stand, and "+" is not
        // turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string MakeBoundary() {
    // One generator per thread, seeded once. Each value is at most FFFE, so "%04X" always writes
    // exactly four digits.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<unsigned> group(0, 65534);
    char text[64];
    std::snprintf(text, sizeof text, "---------------------------%04X%04X%04X", group(generator),
                  group(generator), group(generator));
    return text;
}

std::string FieldPart(std::string_view boundary, std::string_view name, std::string_view value) {
    std::string part;
    // The extra 64 bytes cover the fixed text around the names.
    part.reserve(boundary.size() + name.size() + value.size() + 64);
    part.append("--").append(boundary).append("\r\nContent-Disposition: form-data; name=\"");
    part.append(name).append("\";\r\n\r\n").append(value).append("\r\n");
    return part;
}

std::string FilePartHead(std::string_view boundary, std::string_view name,
                         std::string_view fileName) {
    std::string head;
    head.reserve(boundary.size() + name.size() + fileName.size() + 128);
    head.append("--").append(boundary).append("\r\nContent-Disposition: form-data; name=\"");
    head.append(name).append("\"; filename=\"").append(fileName);
    head.append("\";\r\nContent-Type: application/octet-stream\r\n\r\n");
    return head;
}

std::string ClosingBoundary(std::string_view boundary) {
    return "--" + std::string(boundary) + "--\r\n";
}

std::pair<std::string, std::string> SplitEntry(std::string_view entry) {
    // "a=b=c" gives ("a", "b=c"); "flag" gives ("flag", "").
    const auto at = entry.find('=');
    if (at == std::string_view::npos) {
        return {std::string(entry), {}};
    }
    return {std::string(entry.substr(0, at)), std::string(entry.substr(at + 1))};
}

bool AppendWholeFile(const std::string& path, std::string& bytes) {
    std::error_code error;
    // The error_code overloads do not throw; a missing path simply gives false.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    // The size is taken before reading. A file that shrinks in between makes the read fail, and
    // the buffer is rolled back.
    const auto size = std::filesystem::file_size(path, error);
    if (!file || error) {
        return false;
    }
    const std::size_t start = bytes.size();
    // Grows the buffer and reads straight into the new tail.
    bytes.resize(start + size);
    if (!file.read(bytes.data() + start, static_cast<std::streamsize>(size))) {
        // Restores the original length, so the caller's bytes are as they were.
        bytes.resize(start);
        return false;
    }
    return true;
}

// Returns a view into the caller's text, so it must not outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::string FileNameOf(std::string_view path) {
    // "/a/b.zip" gives "b.zip", a path without '/' is returned whole, and "/a/" gives "".
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace rudevudid::delivery
