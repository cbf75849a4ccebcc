#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::delivery {

// Query strings and form bodies: letters and digits stay, every other byte becomes "%" and two
// upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);

// The inverse for the credentials of a composed address: "%XX" becomes its byte, everything
// else (also a "%" without two hexadecimal digits) stays.
std::string UrlDecode(std::string_view text);

// A new multipart boundary: 27 hyphens and three groups of four upper-case hexadecimal digits.
std::string MakeBoundary();

// The multipart pieces. Each part carries the ";" after its quoted names that the receivers of
// these reports have always been sent.
std::string FieldPart(std::string_view boundary, std::string_view name, std::string_view value);
std::string ClosingBoundary(std::string_view boundary);

// The entry "name=value" split at its first "="; an entry without one is all name.
std::pair<std::string, std::string> SplitEntry(std::string_view entry);

// The opening of a file part, up to where the file's bytes start; the part goes on with the
// file's bytes and CR LF. `fileName` is empty for a file that does not exist, whose part has
// no bytes.
std::string FilePartHead(std::string_view boundary, std::string_view name,
                         std::string_view fileName);

// Appends the whole content of a regular file to `bytes` (read straight into place, so that a
// large archive is not copied again); false, and `bytes` unchanged, when it cannot be read.
bool AppendWholeFile(const std::string& path, std::string& bytes);

// `text` without the white space around it.
std::string_view Trim(std::string_view text);

// The file name of a path, without its folder.
std::string FileNameOf(std::string_view path);

}  // namespace rudevudid::delivery
