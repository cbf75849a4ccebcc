#include "reporter/outputs/web/page_scraping.h"

#include <gtest/gtest.h>

namespace rudevudid::delivery {
namespace {

constexpr const char* kPage = R"html(<html><body>
<form action="bug_update.php">
<INPUT type="hidden" NAME = "bug_id" value = "12">
<input type="text" name="summary" value="[v1.0.0.0 - 7]: 1A2B (EAccessViolation)" />
<input type='hidden' name='token' value='a&amp;b&#33;'/>
<input name=plain value=bare>
<input type="text" name="empty" value="">
<input type="text" name="filename" value="not the name">
<input type="text" name="title" value="x > y">
<textarea name="description" cols="80">
   Access violation &lt;here&gt;
</textarea>
<textarea name="notes" />
<select name="status">
<option value="10">new</option>
<option value="80" selected="selected">resolved</option>
</select>
<select name="handler_id">
<option value="0" title='not selected'></option>
<option value="4">administrator</option>
<option value="5">&nbsp;&nbsp; Ana Souza</option>
<option value="6" selected>Jos&eacute; Lima</option>
</select>
<select name="none"><option value="1">one</option></select>
</form></body></html>)html";

TEST(PageScraping, InputsAreFoundByNameInAnyCase) {
    EXPECT_EQ(InputValue(kPage, "bug_id"), "12");
    EXPECT_EQ(InputValue(kPage, "BUG_ID"), "12");
    EXPECT_EQ(InputValue(kPage, "summary"), "[v1.0.0.0 - 7]: 1A2B (EAccessViolation)");
    EXPECT_EQ(InputValue(kPage, "token"), "a&b!");
    EXPECT_EQ(InputValue(kPage, "plain"), "bare");
    EXPECT_EQ(InputValue(kPage, "empty"), "");
    EXPECT_EQ(InputValue(kPage, "name"), std::nullopt);  // "filename" is not "name"
    EXPECT_EQ(InputValue(kPage, "title"), "x > y");      // a quoted ">" does not end the tag
    EXPECT_EQ(InputValue(kPage, "missing"), std::nullopt);
}

TEST(PageScraping, TextAreasGiveTheirTrimmedDecodedContent) {
    EXPECT_EQ(TextAreaValue(kPage, "description"), "Access violation <here>");
    EXPECT_EQ(TextAreaValue(kPage, "notes"), "");
    EXPECT_EQ(TextAreaValue(kPage, "missing"), std::nullopt);
}

TEST(PageScraping, SelectsGiveTheSelectedOptionOrTheOneWithTheText) {
    EXPECT_EQ(SelectedValue(kPage, "status"), "80");
    EXPECT_EQ(SelectedValue(kPage, "handler_id"), "6");  // "selected" in quotes does not count
    EXPECT_EQ(SelectedValue(kPage, "none"), std::nullopt);
    EXPECT_EQ(OptionValueByText(kPage, "handler_id", "administrator"), "4");
    EXPECT_EQ(OptionValueByText(kPage, "handler_id", "ADMINISTRATOR"), "4");
    // Entities up to the next space are left out of an option's text.
    EXPECT_EQ(OptionValueByText(kPage, "handler_id", "Ana Souza"), "5");
    EXPECT_EQ(OptionValueByText(kPage, "handler_id", "nobody"), "6");
    EXPECT_EQ(OptionValueByText(kPage, "missing", "x"), std::nullopt);
}

TEST(PageScraping, EntitiesBecomeTheirCharacters) {
    EXPECT_EQ(DecodeEntities("Jos&eacute; &Ccedil;&atilde;o &amp;&quot;&lt;&gt;&nbsp;!"),
              "Jos\xC3\xA9 \xC3\x87\xC3\xA3o &\"<> !");
    EXPECT_EQ(DecodeEntities("&#65;&#8364;&#0;&#abc;&unknown;&"),
              "A\xE2\x82\xAC&#0;&#abc;&unknown;&");
    EXPECT_EQ(DecodeEntities("&EACUTE;"), "&EACUTE;");
}

TEST(PageScraping, ValueAfterAMarkerEndsAtTheFirstDelimiter) {
    const std::string page =
        R"(<a href="bug_update_page.php?bug_id=12">x</a> <a href='show_bug.cgi?id=34&amp;x'>)"
        R"( ixBug=7\ show_bug.cgi?id=35>)";
    EXPECT_EQ(ValueAfterMarker(page, "bug_update_page.php?bug_id="), "12");
    EXPECT_EQ(ValueAfterMarker(page, "SHOW_BUG.CGI?ID="), "34");
    EXPECT_EQ(ValueAfterMarker(page, "show_bug.cgi?id=", 2), "35");
    EXPECT_EQ(ValueAfterMarker(page, "ixBug="), "7");
    EXPECT_EQ(ValueAfterMarker(page, "absent="), "");
    EXPECT_EQ(ValueAfterMarker(page, "show_bug.cgi?id=", 3), "");
}

TEST(BumpCounter, CountsOneMoreOccurrenceUntil9999) {
    struct Case {
        const char* value;
        const char* bumped;  // nullptr: the counter must not grow
    };
    static constexpr Case kCases[] = {
        {"[v1.0.0.0 - 7]: 1A2B (EAccessViolation)", "[v1.0.0.0 - 8]: 1A2B (EAccessViolation)"},
        {"[v1.0.0.0 - 1]: 1A2B (E)", "[v1.0.0.0 - 2]: 1A2B (E)"},
        {"[v2 - 9998]: FFFF (E)", "[v2 - 9999]: FFFF (E)"},
        {"[v2 - 9999]: FFFF (E)", nullptr},
        {"[v2 - 123456]: FFFF (E)", nullptr},
        {"counter at the end - 41", "counter at the end - 42"},
        {"no counter here", "no counter here"},
        {"[v1 - x]: text", "[v1 - x]: text"},
        {"[v1 - ]: text", "[v1 - ]: text"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        const auto bumped = BumpCounter(c.value);
        if (c.bumped == nullptr) {
            EXPECT_FALSE(bumped.has_value());
        } else {
            EXPECT_EQ(bumped, c.bumped);
        }
    }
}

}  // namespace
}  // namespace rudevudid::delivery
