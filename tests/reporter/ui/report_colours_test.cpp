/*
 * Checks how report text is split into coloured runs. ColourGeneral, ColourAssembler and ColourCpu
 * turn CRLF-separated text into one ColouredLine per line, each holding runs with text, a colour
 * index and a bold flag. FillDocument writes those lines into a QTextDocument. Colours are
 * compared as indices, and only the FillDocument test maps an index to an actual colour.
 */
#include "reporter/ui/report_colours.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

namespace rudevudid::ui {
namespace {

using Runs = std::vector<ColourRun>;

}  // namespace

// Lets GoogleTest print a ColourRun in failure messages. It sits in the namespace of ColourRun,
// outside the unnamed namespace, so argument-dependent lookup finds it.
void PrintTo(const ColourRun& run, std::ostream* out) {
    *out << '"' << run.text.toStdString() << "\" colour " << run.colour
         << (run.bold ? " bold" : "");
}

namespace {

// Returns the runs of line n; at() throws rather than reading past the end when the text gave
// fewer lines.
Runs Line(const std::vector<ColouredLine>& lines, size_t n) {
    return lines.at(n).runs;
}

TEST(ColourGeneral, FirstLineHeadingsBordersAndItems) {
    const auto lines = ColourGeneral(
        "RudevuDid 6.0.6\r\n"
        "1 Application:\r\n"   // ":" then nothing: an item line without ": ", plain
        "Exceptions:....\r\n"  // four characters after the colon: heading
        "----------\r\n"
        "  1.1 Start Date   : Sat, 12 Dec 2026\r\n"
        "Application:\r\n"
        "abcd\r\n");
    // The first line is colour 1 and bold. A border of dashes is colour 3 without bold. An item
    // line splits into its indented number (5), the label through ': ' (2) and the value (4).
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(Line(lines, 0), (Runs{{"RudevuDid 6.0.6", 1, true}}));
    EXPECT_EQ(Line(lines, 1), (Runs{{"1 Application:", 0, false}}));
    EXPECT_EQ(Line(lines, 2), (Runs{{"Exceptions:....", 3, true}}));
    EXPECT_EQ(Line(lines, 3), (Runs{{"----------", 3, false}}));
    EXPECT_EQ(Line(lines, 4), (Runs{{"  1.1", 5, false},
                                    {" Start Date   : ", 2, false},
                                    {"Sat, 12 Dec 2026", 4, false}}));
    // "Application:" is 12 long with its colon at 12: not a heading by the length rule.
    EXPECT_EQ(Line(lines, 5), (Runs{{"Application:", 0, false}}));
    // Without a colon the rule measures from position 0: four characters make a heading.
    EXPECT_EQ(Line(lines, 6), (Runs{{"abcd", 3, true}}));
}

TEST(ColourAssembler, AddressInstructionOperandsAndComments) {
    const auto lines = ColourAssembler(
        "; print_run.cpp.Imprimir (Line=12 - Offset=3)\r\n"
        "00401000 mov     rax, [rbp-8] ; load\r\n"
        "00401004 ret\r\n"
        "0000000000401008  call    0000000000401100  ; <-- EXCEPTION\r\n");
    // Comment lines are colour 6. An instruction splits into the address with its trailing spaces
    // (5), the mnemonic in bold (4), the operands up to the comment (7) and the comment from ';'
    // (6). A line with no operands ends after the mnemonic, and 16-digit addresses split the same
    // way as 8-digit ones.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Line(lines, 0), (Runs{{"; print_run.cpp.Imprimir (Line=12 - Offset=3)", 6, false}}));
    EXPECT_EQ(Line(lines, 1), (Runs{{"00401000 ", 5, false},
                                    {"mov", 4, true},
                                    {"     rax, [rbp-8] ", 7, false},
                                    {"; load", 6, false}}));
    EXPECT_EQ(Line(lines, 2), (Runs{{"00401004 ", 5, false}, {"ret", 4, true}}));
    EXPECT_EQ(Line(lines, 3), (Runs{{"0000000000401008  ", 5, false},
                                    {"call", 4, true},
                                    {"    0000000000401100  ", 7, false},
                                    {"; <-- EXCEPTION", 6, false}}));
}

TEST(ColourCpu, RegistersAndDumpOf64BitText) {
    // One dump line with a stack part and a memory part: a 16-digit address and value, then an
    // address, 16 bytes of 41 in hex and their 16 characters.
    const QString dump = QString("00007ffc00001000: 0000000000401234   ") +
                         "0000000000401000: " + QString("41 ").repeated(16) + " " +
                         QString("A").repeated(16);
    // Seven lines: heading, dashed rule, register line, blank line, two-column heading padded to
    // 37 characters, the two dashed rules, and the dump.
    const auto lines =
        ColourCpu("Registers:\r\n" + QString(45, '-') + "\r\n" +
                  "RAX: 0000000000000001   RDI: ????            \r\n"
                  "\r\n" +
                  QString("Stack:").leftJustified(37) + "Memory Dump:\r\n" + QString(34, '-') +
                  "   " + QString(83, '-') + "\r\n" + dump + "\r\n");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(Line(lines, 0), (Runs{{"Registers:", 3, true}}));
    EXPECT_EQ(Line(lines, 2), (Runs{{"RAX: ", 2, false},
                                    {"0000000000000001", 4, false},
                                    {"   RDI: ", 2, false},
                                    {"????", 4, false},
                                    {"            ", 2, false}}));
    EXPECT_FALSE(lines[3].tabbed);
    // The padding between Stack: and Memory Dump: becomes a tab and the line is marked tabbed; the
    // dashed rules and the dump get the same tab between their columns.
    EXPECT_EQ(Line(lines, 4), (Runs{{"Stack:\tMemory Dump:", 3, true}}));
    EXPECT_TRUE(lines[4].tabbed);
    EXPECT_EQ(Line(lines, 5)[0].text, QString(34, '-') + "\t" + QString(83, '-'));
    const Runs dumpRuns = Line(lines, 6);
    ASSERT_EQ(dumpRuns.size(), 5u);
    EXPECT_EQ(dumpRuns[0], (ColourRun{"00007ffc00001000: ", 2, false}));
    EXPECT_EQ(dumpRuns[1], (ColourRun{"0000000000401234", 4, false}));
    EXPECT_EQ(dumpRuns[2], (ColourRun{"\t0000000000401000:", 2, false}));
    EXPECT_EQ(dumpRuns[3].colour, 4);
    EXPECT_TRUE(dumpRuns[3].text.trimmed().startsWith("41 41"));
    // The hex bytes are colour 4, and their characters are colour 5.
    EXPECT_EQ(dumpRuns[4].colour, 5);
    EXPECT_EQ(dumpRuns[4].text.trimmed(), QString("A").repeated(16));
}

TEST(FillDocument, OneBlockPerLineWithItsColours) {
    QTextDocument document;
    // Two lines give two blocks joined by a plain newline; the first fragment, the colour 1
    // heading, is drawn in (0, 100, 100) and bold.
    FillDocument(&document, ColourGeneral("Head\r\nx: y"), QFont("Monospace"), 0);
    ASSERT_EQ(document.blockCount(), 2);
    EXPECT_EQ(document.toPlainText(), "Head\nx: y");
    const QTextCharFormat first = document.begin().begin().fragment().charFormat();
    EXPECT_EQ(first.foreground().color(), QColor(0, 100, 100));
    EXPECT_EQ(first.fontWeight(), QFont::Bold);
}

}  // namespace
}  // namespace rudevudid::ui
