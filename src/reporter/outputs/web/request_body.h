#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::delivery {

// A request body as a sequence of texts and files. The files are read while the body is sent, in
// the blocks the transfer asks for, so that a large archive is neither copied into memory nor
// held there beside the program that failed; the length is known before sending.
class RequestBody {
  public:
    struct Piece {
        std::string text;      // the bytes of a text piece
        std::string filePath;  // a file piece when not empty
        std::uint64_t fileSize = 0;
    };

    void AppendText(std::string_view text);
    // Appends a regular file with the size it has now; false (nothing appended) when it is not
    // a regular file or cannot be read.
    bool AppendFile(const std::string& path);

    void Append(const RequestBody& other);

    const std::vector<Piece>& Pieces() const { return pieces; }
    std::uint64_t Size() const { return size; }
    // The whole body with its files read now: empty when a file no longer has its size.
    std::string Bytes() const;

  private:
    std::vector<Piece> pieces;
    std::uint64_t size = 0;
};

}  // namespace rudevudid::delivery
