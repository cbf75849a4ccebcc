#include "reporter/outputs/web/request_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "reporter/outputs/web/form_encoding.h"

namespace rudevudid::delivery {

void RequestBody::AppendText(std::string_view text) {
    if (pieces.empty() || !pieces.back().filePath.empty()) {
        pieces.emplace_back();
    }
    pieces.back().text.append(text);
    size += text.size();
}

bool RequestBody::AppendFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const auto fileSize = std::filesystem::file_size(path, error);
    const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (error || probe < 0) {
        return false;
    }
    ::close(probe);
    pieces.push_back({{}, path, fileSize});
    size += fileSize;
    return true;
}

void RequestBody::Append(const RequestBody& other) {
    for (const auto& piece : other.pieces) {
        if (piece.filePath.empty()) {
            AppendText(piece.text);
        } else {
            pieces.push_back(piece);
            size += piece.fileSize;
        }
    }
}

std::string RequestBody::Bytes() const {
    std::string bytes;
    bytes.reserve(size);
    for (const auto& piece : pieces) {
        if (piece.filePath.empty()) {
            bytes += piece.text;
            continue;
        }
        const std::size_t start = bytes.size();
        if (!AppendWholeFile(piece.filePath, bytes) || bytes.size() - start != piece.fileSize) {
            return {};
        }
    }
    return bytes;
}

}  // namespace rudevudid::delivery
