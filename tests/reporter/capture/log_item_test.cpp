/*
 * Tests TLogItem, which builds a report's general section: AddGroup starts the next numbered
 * group, AddItem adds the next numbered "label: value" line and GetGroupText renders all groups.
 * The constructor argument moves group numbering on, so 7 makes the first group 8. The false third
 * argument of AddItem hides an item, but the item still uses a number. It also checks that
 * EscapeItemValue and RestoreItemValue reverse each other.
 */
#include "reporter/handling/log/log_item.h"

#include <gtest/gtest.h>

#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {
namespace {

TEST(TLogItem, AlignsEachGroupAndSizesItsDashLine) {
    TLogItem block;
    block.AddGroup("Application");
    block.AddItem("Start Date", "today", true);
    block.AddItem("Name/Description", "emitdav", true);
    block.AddGroup("Exception");
    block.AddItem("ID", "1A2B", true);
    // Labels are padded to the longest label in their group. The dash line is as long as the
    // group's longest rendered line: "  1.2 Name/Description: emitdav" is 31 characters and "  2.1
    // ID: 1A2B" is 14.
    EXPECT_EQ(block.GetGroupText(), "Application:\r\n" + std::string(31, '-') +
                                        "\r\n"
                                        "  1.1 Start Date      : today\r\n"
                                        "  1.2 Name/Description: emitdav\r\n"
                                        "\r\n"
                                        "Exception:\r\n" +
                                        std::string(14, '-') + "\r\n  2.1 ID: 1A2B\r\n");
}

// The six hidden items take 2.1 to 2.6, so the shown ID is 2.7. Application and User show nothing
// and are left out, heading and dashes included.
TEST(TLogItem, HiddenItemsKeepTheirNumbersAndEmptyGroupsVanish) {
    TLogItem block;
    block.AddGroup("Application");
    block.AddItem("Start Date", "today", false);
    block.AddGroup("Exception");
    for (int item = 1; item <= 6; ++item) {
        block.AddItem("Other", "x", false);
    }
    block.AddItem("ID", "1A2B", true);
    block.AddItem("Count", "1", false);
    block.AddGroup("User");
    block.AddItem("ID", "ana", false);
    EXPECT_EQ(block.GetGroupText(), "Exception:\r\n--------------\r\n  2.7 ID: 1A2B\r\n");
}

TEST(TLogItem, MultiLineValuesAreEscapedAndIndentedToTheValueColumn) {
    TLogItem block(7);
    block.AddGroup("Custom");
    block.AddItem("A", "x", true);
    block.AddItem("Message", "first: one\n\n  \r\nlast", true);
    // The value is written as "first:_one": ": " becomes ":_". The empty line and the line of only
    // spaces each become ".". Each later line is indented 15 spaces, under the value column. The
    // dash line is 25 long, from "  8.2 Message: first:_one".
    EXPECT_EQ(block.GetGroupText(), "Custom:\r\n" + std::string(25, '-') +
                                        "\r\n"
                                        "  8.1 A      : x\r\n"
                                        "  8.2 Message: first:_one\r\n"
                                        "               .\r\n"
                                        "               .\r\n"
                                        "               last\r\n");
}

// Clear empties the text, and the next group gets the first number after the offset again (4), not
// 5.
TEST(TLogItem, ClearRestartsTheNumbering) {
    TLogItem block(3);
    block.AddGroup("One");
    block.AddItem("A", "1", true);
    block.Clear();
    EXPECT_EQ(block.GetGroupText(), "");
    block.AddGroup("Again");
    block.AddItem("B", "2", true);
    EXPECT_EQ(block.GetGroupText(), "Again:\r\n----------\r\n  4.1 B: 2\r\n");
}

// Each value, including separators, periods at a line's end, tabs and empty lines, comes back
// unchanged after escaping and restoring.
TEST(ItemValue, EscapedValuesReadBackAsWritten) {
    static constexpr const char* kValues[] = {"plain",        "has: a separator",
                                              "two\r\nlines", "a: b\r\n\r\nc: d",
                                              "a\r\n\r\nb",   "ends with a period.\r\nnext.",
                                              "tab\tinside"};
    for (const char* value : kValues) {
        SCOPED_TRACE(value);
        EXPECT_EQ(RestoreItemValue(EscapeItemValue(value, 9)), value);
    }
    // A bare LF comes back as CRLF, and the leading spaces of a later line are dropped as
    // indentation.
    EXPECT_EQ(RestoreItemValue("lf\n  only"), "lf\r\nonly");
}

}  // namespace
}  // namespace rudevudid::capture
