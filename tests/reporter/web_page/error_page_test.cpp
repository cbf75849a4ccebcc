// The error page of a web program built from its template, and the CGI header before it.

#include <gtest/gtest.h>

#include <string>

#include "reporter/handling/web_page/error_page.h"
#include "reporter/handling/web_page/web_program.h"

namespace rudevudid::capture {
namespace {

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Counts overlapping matches, because each search resumes one character after the last hit.
int Occurrences(const std::string& text, std::string_view part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Two blanks become two &nbsp;, while three become two &nbsp; and one plain blank. Only CR LF
// becomes <br>, and a lone CR or LF is kept.
TEST(ErrorPage, EscapesEveryCharacterThatHtmlWouldRead) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    static constexpr Case kCases[] = {
        {"a < b > c", "a &lt; b &gt; c"},
        {"Tom & \"Jerry\" 'x'", "Tom &amp; &quot;Jerry&quot; &#039;x&#039;"},
        {"two  blanks, three   blanks", "two&nbsp;&nbsp;blanks, three&nbsp;&nbsp; blanks"},
        {"line\r\nnext\rlone\nlf", "line<br>\r\nnext\rlone\nlf"},
        // Already escaped text is escaped again: it is text, not HTML.
        {"&lt;", "&amp;lt;"},
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HtmlEscaped(c.text), c.escaped);
    }
}

// The template has its own title, so the given title "Error occurred" must not be added.
TEST(ErrorPage, PutsTheTextAndButtonIntoTheTemplateAndMarksThePage) {
    const ErrorPage page =
        BuildErrorPage("x < y", "<html><head><title>Mine</title></head><body><%HTML_TAG%></body>",
                       "Error occurred");
    const std::string expectedBody = "<body>x &lt; y" + std::string(kErrorPageOkButton) + "</body>";
    EXPECT_TRUE(Contains(page.html, expectedBody)) << page.html;
    EXPECT_EQ(page.html.rfind("<html><head><title>Mine</title>", 0), 0u) << page.html;
    EXPECT_FALSE(Contains(page.html, "Error occurred"));
    // The marker ends the page, with 8 hexadecimal digits of its own.
    ASSERT_EQ(page.marker.size(), std::string("<!-- RudevuDid ID: 01234567 -->").size());
    EXPECT_TRUE(page.html.ends_with(page.marker));
    // The marker prefix "<!-- RudevuDid ID: " is 19 characters long. Eight upper-case hex digits
    // fill positions 19 to 26, so the first other character is at 27.
    EXPECT_EQ(page.marker.find_first_not_of("0123456789ABCDEF", 19), 27u) << page.marker;
    // A second page gets a different marker.
    EXPECT_NE(BuildErrorPage("x", "<%HTML_TAG%>", "t").marker, page.marker);
}

TEST(ErrorPage, TemplatesOfEveryShapeGiveAPageWithTextButtonAndTitle) {
    struct Case {
        const char* name;
        const char* htmlTemplate;
        bool ownTitle;  // the template's title stays, none is added
        int textCount;  // how often the text appears
    };
    // The placeholder matches regardless of case, and each occurrence is filled. A title counts as
    // the template's own only when it is opened and then closed. Without a placeholder the text is
    // left out. A blank or empty template gives the default page.
    static constexpr Case kCases[] = {
        {"placeholder in lower case", "<p><%html_tag%></p>", false, 1},
        {"placeholder in mixed case", "<p><%Html_Tag%></p>", false, 1},
        {"two placeholders", "<%HTML_TAG%><hr><%HTML_TAG%>", false, 2},
        {"title in capitals", "<TITLE>Own</TITLE><%HTML_TAG%>", true, 1},
        {"title opened, never closed", "<title>Own<%HTML_TAG%>", false, 1},
        {"closing title before opening", "</title><title><%HTML_TAG%>", false, 1},
        {"unknown and unbalanced tags", "<blink><table><tr><%HTML_TAG%></td></zzz>", false, 1},
        {"no placeholder", "<html><body>Sorry</body></html>", false, 0},
        {"a placeholder cut short", "<%HTML_TAG", false, 0},
        {"blank with control characters: the default page", " \r\n\t ", false, 1},
        {"empty: the default page", "", false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ErrorPage page = BuildErrorPage("Disk <full>", c.htmlTemplate, "Error occurred");
        EXPECT_EQ(Occurrences(page.html, "Disk &lt;full&gt;"), c.textCount) << page.html;
        EXPECT_EQ(Contains(page.html, "<title>Error occurred</title>"), !c.ownTitle);
        // The OK button appears at least once, even when the template has no placeholder for the
        // text.
        EXPECT_GE(Occurrences(page.html, kErrorPageOkButton), 1);
        EXPECT_FALSE(Contains(page.html, kHtmlPlaceholder));
        // The raw message must never appear unescaped.
        EXPECT_FALSE(Contains(page.html, "<full>"));
    }
}

// About one MiB of repeated rows with mismatched tags.
TEST(ErrorPage, ALargeTemplateIsFilledInOnePass) {
    std::string htmlTemplate;
    while (htmlTemplate.size() < 1024 * 1024) {
        htmlTemplate += "<div class=\"row\">filler text <b>bold</i> <%HTML_TAG%></div>\r\n";
    }
    const int placeholders = Occurrences(htmlTemplate, kHtmlPlaceholder);
    const ErrorPage page = BuildErrorPage("t", htmlTemplate, "Error occurred");
    // Every placeholder gets one button, so the counts must match.
    EXPECT_EQ(Occurrences(page.html, kErrorPageOkButton), placeholders);
    EXPECT_GT(page.html.size(), htmlTemplate.size());
}

// Content-Length repeats the argument, and the empty line ends the header.
TEST(CgiAnswer, TheHeaderNamesTheStatusTypeAndExactLength) {
    EXPECT_EQ(CgiHeader(1234),
              "Status: 500 Error\r\nContent-Type: text/html\r\nContent-Length: 1234\r\n"
              "Content:\r\n\r\n");
}

}  // namespace
}  // namespace rudevudid::capture
