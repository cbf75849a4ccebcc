#pragma once

#include <array>
#include <string_view>

namespace rudevudid::capture {

// Number of entries of CustomTexts, the table of every text the reporter shows.
inline constexpr int kCustomTextCount = 158;

// The 158 built-in texts, index 0 to 157; CR LF pairs stand in the texts as "\r\n".
const std::array<std::string_view, kCustomTextCount>& DefaultCustomTexts();

// The built-in page template of the web-application error page: a table cell in a fixed-width
// font that holds only the placeholder "<%HTML_TAG%>", lines ended by CR LF.
std::string_view DefaultHtmlTemplate();

// The fixed placeholder sender address of e-mail reports until the program names its own.
inline constexpr std::string_view kDefaultSenderAddress = "rudevudid@example.com";

}  // namespace rudevudid::capture
