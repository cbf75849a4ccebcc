/*
 * Checks how TXMLItem renders itself as text and how EscapeXmlValue escapes values. An element
 * with neither content nor children closes itself, attribute values are escaped while content is
 * written as stored, and children indent two blanks per level deeper than the item's own
 * indentation. Every line ends in CRLF, and children are reached by index with a throw past the
 * end.
 */
#include "reporter/base/xml/xml_item.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace rudevudid::capture {
namespace {

TEST(XmlItem, AnElementWithoutContentOrChildrenCloses) {
    TXMLItem item("Doc");
    // The bare form has no blank before "/>". An attribute added after a first AsText still shows
    // in the next one, so the text is built on each call.
    EXPECT_EQ(item.AsText(), "<Doc/>\r\n");
    item.AddAttribute("Version", "6.0");
    EXPECT_EQ(item.AsText(), "<Doc Version=\"6.0\"/>\r\n");
}

TEST(XmlItem, EscapesAttributeValues) {
    TXMLItem item("Line");
    item.AddAttribute("Value", "1<2");
    // A markup character becomes a three-digit decimal reference such as &#060;, not a named
    // entity like &lt;.
    EXPECT_EQ(item.AsText(), "<Line Value=\"1&#060;2\"/>\r\n");
}

TEST(XmlItem, WritesContentAsStored) {
    TXMLItem item("Text");
    item.SetContent("a < b");
    // Content is not escaped, so a raw '<' reaches the output unchanged.
    EXPECT_EQ(item.AsText(), "<Text>a < b</Text>\r\n");
}

TEST(XmlItem, IndentsChildrenTwoBlanksPerLevel) {
    TXMLItem doc("Doc");
    TXMLItem& log = doc.AddChild("Log");
    log.AddAttribute("Version", "6.0.6");
    TXMLItem& general = log.AddChild("General");
    general.AddChild("Group").AddAttribute("ID", "1");
    log.AddChild("CallStack");
    // Item(0) of general's children is the Group, whose Parent() is general, so its
    // Parent()->Children() is the very same list object and not a copy.
    EXPECT_EQ(&general.Children().Item(0).Parent()->Children(), &general.Children());
    EXPECT_EQ(general.Parent(), &log);
    EXPECT_EQ(doc.AsText(),
              "<Doc>\r\n"
              "  <Log Version=\"6.0.6\">\r\n"
              "    <General>\r\n"
              "      <Group ID=\"1\"/>\r\n"
              "    </General>\r\n"
              "    <CallStack/>\r\n"
              "  </Log>\r\n"
              "</Doc>\r\n");
}

TEST(XmlItem, StartsFromItsOwnIndentation) {
    TXMLItem item("A");
    item.SetIndentation("    ");
    item.SetContent("x");
    item.AddChild("B");
    // Content follows the opening tag on the same line. The child starts on a new line two blanks
    // deeper than the item's own four blanks, and the closing tag returns to four.
    EXPECT_EQ(item.AsText(), "    <A>x\r\n      <B/>\r\n    </A>\r\n");
}

TEST(XmlItem, ItemsAreReachedByIndex) {
    TXMLItem root("R");
    root.Children().Add("first");
    root.Children().Add("second");
    EXPECT_EQ(root.Children().Count(), 2u);
    EXPECT_EQ(root.Children().Item(1).Name(), "second");
    // Index 2 is one past the two items added, and Item throws rather than returning anything.
    EXPECT_THROW(root.Children().Item(2), std::out_of_range);
}

struct EscapeCase {
    std::string value;
    std::string escaped;
};

TEST(XmlItem, EscapesControlsMarkupAndCharactersFrom127Up) {
    // References are decimal and padded to at least three digits. A valid UTF-8 sequence becomes
    // one reference to its code point, for example C3 A9 becomes 233. A lone high byte, a cut-off
    // sequence or an overlong form is written byte by byte as its own value.
    const EscapeCase cases[] = {
        {"\t", "&#009;"},
        {std::string("\0", 1), "&#000;"},
        {"\r\n", "&#013;&#010;"},
        {"\"&'<>", "&#034;&#038;&#039;&#060;&#062;"},
        {"\x7F", "&#127;"},
        {"plain text 123 ;#", "plain text 123 ;#"},
        {"\xC3\xA9", "&#233;"},       // é as UTF-8
        {"\xE2\x82\xAC", "&#8364;"},  // €
        {"\xF0\x9F\x98\x80", "&#128512;"},
        {"\xE9", "&#233;"},            // a lone Latin-1 byte stays one character
        {"\xC3", "&#195;"},            // a sequence cut short
        {"\xC0\xAF", "&#192;&#175;"},  // an overlong form is no character
    };
    for (const auto& c : cases) {
        // Names the failing case by its expected text.
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(EscapeXmlValue(c.value), c.escaped);
    }
}

}  // namespace
}  // namespace rudevudid::capture
