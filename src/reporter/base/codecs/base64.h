#pragma once

#include <string>
#include <string_view>

namespace rudevudid::capture {

// Base64 with the standard alphabet; the text is completed with "=" to a multiple of four
// characters, so n bytes always give 4 * ceil(n / 3) characters.
std::string EncodeBase64(std::string_view bytes);

// The bytes of a Base64 text. Characters outside the alphabet (line breaks inside mail parts,
// blanks) are skipped and the first "=" ends the data, so a damaged text gives the bytes that
// could be read rather than an error.
std::string DecodeBase64(std::string_view text);

}  // namespace rudevudid::capture
