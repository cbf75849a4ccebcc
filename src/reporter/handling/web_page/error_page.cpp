/*
 * Builds the HTML page shown for a failure. The message is HTML-escaped, followed by
 * kErrorPageOkButton, and put in place of every occurrence of the placeholder in the template,
 * with the placeholder matched regardless of case. A blank template is replaced by the default
 * one. A title is put first when the template has none. A random marker comment is appended and
 * also returned with the page. kErrorPageOkButton is added at the end when the finished page does
 * not already contain it.
 */
#include "reporter/handling/web_page/error_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "reporter/config/options/default_texts.h"

namespace rudevudid::capture {
namespace {

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return lower;
}

// A template that holds nothing but blanks and control characters counts as none.
bool Blank(std::string_view text) {
    // An empty template counts as blank too, since all_of holds for no characters.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Expects the lowered template and needs a closing tag after the opening one; a tag with
// attributes, such as "<title lang=...>", does not count.
bool HasTitle(const std::string& lowerTemplate) {
    const auto open = lowerTemplate.find("<title>");
    return open != std::string::npos && lowerTemplate.find("</title>", open) != std::string::npos;
}

std::string RandomHexDigits() {
    std::random_device source;
    char digits[9];
    // One draw is printed as eight upper-case hex digits; the buffer holds them and the
    // terminating zero.
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(source()));
    return digits;
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    // Reserves an eighth more room for the longer entity forms.
    escaped.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#039;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case ' ':
                // Pairs of spaces become two &nbsp; so that runs of blanks survive HTML's
                // collapsing: three spaces give "&nbsp;&nbsp; ", and a single space stays a space.
                if (i + 1 < text.size() && text[i + 1] == ' ') {
                    escaped += "&nbsp;&nbsp;";
                    ++i;
                } else {
                    escaped += ' ';
                }
                break;
            case '\r':
                // Only CR LF becomes a line break; a lone CR is copied as it is, and a lone LF
                // goes to the default case unchanged.
                if (i + 1 < text.size() && text[i + 1] == '\n') {
                    escaped += "<br>\r\n";
                    ++i;
                } else {
                    escaped += c;
                }
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

ErrorPage BuildErrorPage(std::string_view text, std::string_view htmlTemplate,
                         std::string_view title) {
    const std::string content = HtmlEscaped(text) + std::string(kErrorPageOkButton);
    const std::string_view source = Blank(htmlTemplate) ? DefaultHtmlTemplate() : htmlTemplate;
    // The search runs on lowered copies while the text is copied from the original; this works
    // because lowering keeps every offset, and the template's own case is kept.
    const std::string lowerSource = LowerCase(source);
    const std::string lowerPlaceholder = LowerCase(kHtmlPlaceholder);

    ErrorPage page;
    page.marker = "<!-- RudevuDid ID: " + RandomHexDigits() + " -->";
    std::string& html = page.html;
    html.reserve(source.size() + content.size() + 128);
    // The title goes before all of the template's text, even ahead of the template's own head.
    if (!HasTitle(lowerSource)) {
        html += "<title>";
        html += HtmlEscaped(title);
        html += "</title>";
    }
    std::size_t copied = 0;
    // Each search starts just past the last match in the template; a template without the
    // placeholder is copied whole, and the message is then left out.
    for (auto at = lowerSource.find(lowerPlaceholder); at != std::string::npos;
         at = lowerSource.find(lowerPlaceholder, copied)) {
        html.append(source, copied, at - copied);
        html += content;
        copied = at + lowerPlaceholder.size();
    }
    html.append(source, copied);
    html += page.marker;
    // The check covers the whole page, title and message included, regardless of case.
    if (LowerCase(html).find(LowerCase(kErrorPageOkButton)) == std::string::npos) {
        html += kErrorPageOkButton;
    }
    return page;
}

}  // namespace rudevudid::capture
