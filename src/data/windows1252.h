#pragma once

#include <string>
#include <string_view>

namespace emitdav::data {

// The driver's files and database texts are Windows-1252 bytes; these convert them at the edges
// where Unicode is needed (messages, Qt, PDF). Bytes without a character in Windows-1252 (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same code, as Windows itself does.
std::u32string Cp1252ToUnicode(std::string_view bytes);
std::string Cp1252ToUtf8(std::string_view bytes);

// Windows-1252 text as a message quotes it: UTF-8, with every control character (NUL, tab, CR,
// LF, ... and DEL) shown as its Unicode control picture (U+2400 to U+2421), so that a message
// neither ends at a NUL byte nor hides or breaks on what the text holds.
std::string Cp1252ParaMensagem(std::string_view bytes);

// Unicode characters without a Windows-1252 byte become '?'. Invalid UTF-8 bytes are taken as
// Windows-1252 already, so text that was never UTF-8 survives the trip unchanged.
std::string Utf8ToCp1252(std::string_view utf8);

}  // namespace emitdav::data
