#pragma once

#include <string>
#include <string_view>

namespace rudevudid::capture {

// The button that takes the user back to the page that failed.
inline constexpr std::string_view kErrorPageOkButton =
    "<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" "
    "style=\"width:75;height:25;z-index:100;font-style:normal;font-size:10pt;text-decoration:"
    "none;\">";

// The placeholder of a page template that receives the text.
inline constexpr std::string_view kHtmlPlaceholder = "<%HTML_TAG%>";

// `text` made safe inside HTML: & " ' < > escaped, each pair of blanks as two non-breaking
// spaces, each CR LF as a line break.
std::string HtmlEscaped(std::string_view text);

// One finished error page.
struct ErrorPage {
    std::string html;
    std::string marker;  // "<!-- RudevuDid ID: XXXXXXXX -->", the last thing on the page
};

// Builds the page for `text` from `htmlTemplate`: the escaped text and the OK button in place of
// every placeholder (found without regard to case), `title` as the page's title when the
// template has none, the default page when the template is blank, the button at the end when
// the template had no placeholder, and a marker with 8 random hexadecimal digits. Any template
// gives a page: unknown or unbalanced tags are copied as they stand. Linear in its input.
ErrorPage BuildErrorPage(std::string_view text, std::string_view htmlTemplate,
                         std::string_view title);

}  // namespace rudevudid::capture
