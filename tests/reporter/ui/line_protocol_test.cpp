/*
 * Tests the line protocol helpers. LineSplitter cuts a byte stream, fed in arbitrary pieces, into
 * lines without their newline and drops lines over its limit. ParseLine accepts only JSON objects,
 * and FormatLine writes an object as one newline-terminated line that ParseLine reads back
 * unchanged.
 */
#include "reporter/ui/line_protocol.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace rudevudid::ui {
namespace {

// Feeds each chunk in order to the same splitter, so a line may span chunks, and gathers every
// line completed along the way.
std::vector<QByteArray> FeedAll(LineSplitter& splitter, std::initializer_list<const char*> chunks) {
    std::vector<QByteArray> lines;
    for (const char* chunk : chunks) {
        for (QByteArray& line : splitter.Feed(chunk, qsizetype(strlen(chunk)))) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

TEST(LineSplitter, JoinsPiecesAndSplitsBatches) {
    LineSplitter splitter;
    // The last chunk, a lone newline, completes a fourth line that is empty.
    const auto lines = FeedAll(splitter, {"{\"a\":", "1}\n{\"b\":2}\n{\"c\"", ":3}\n", "\n"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "{\"a\":1}");
    EXPECT_EQ(lines[1], "{\"b\":2}");
    EXPECT_EQ(lines[2], "{\"c\":3}");
    EXPECT_EQ(lines[3], "");
}

TEST(LineSplitter, DropsAnOverlongLineWholeAndKeepsTheNext) {
    // With a limit of 8 bytes, the 7 + 6 bytes already exceed it before any newline. The whole
    // line through def is discarded and counted once in Dropped, and the following ok is kept.
    LineSplitter splitter(8);
    const auto lines = FeedAll(splitter, {"0123456", "789abc", "def\nok\n"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ok");
    EXPECT_EQ(splitter.Dropped(), 1);
}

TEST(LineSplitter, ALineOfTenMegabytesIsWhole) {
    LineSplitter splitter;
    // 10 MiB of x, fed in 64 KiB slices with a shorter last slice, must come out as one line under
    // the default limit.
    QByteArray big(10 << 20, 'x');
    big.append('\n');
    std::vector<QByteArray> lines;
    for (qsizetype at = 0; at < big.size(); at += 65536) {
        for (QByteArray& line :
             splitter.Feed(big.constData() + at, std::min<qsizetype>(65536, big.size() - at))) {
            lines.push_back(std::move(line));
        }
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 10 << 20);
}

TEST(ParseLine, TakesObjectsOnly) {
    // Empty text, plain words, arrays, numbers, strings and a cut-off object are all refused,
    // while unknown members inside an accepted object do no harm.
    static constexpr const char* kRefused[] = {"", "garbage", "[1,2]", "42", "{\"a\":", "\"text\""};
    for (const char* line : kRefused) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseLine(line).has_value());
    }
    const auto object = ParseLine("{\"type\":\"show\",\"unknown\":{\"x\":[1]}}");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->value("type").toString(), "show");
}

TEST(ParseLine, InvalidUtf8BecomesReplacementCharacters) {
    // The literal is split so that b is not taken into the \xfe escape; the bytes 0xff and 0xfe
    // are not valid UTF-8, and each becomes one U+FFFD.
    const auto object = ParseLine(
        "{\"text\":\"a\xff\xfe"
        "b\"}");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->value("text").toString(), QString::fromUtf8("a\uFFFD\uFFFDb"));
}

TEST(FormatLine, ControlCharactersStayInsideOneLine) {
    // CR, LF, a control character, a tab and a non-ASCII letter must be carried so that the
    // formatted line holds a single newline, at its end, and still round-trips.
    const QString text = QString::fromUtf8("one\r\ntwo\x01\ttr\u00eas\n");
    const QByteArray line = FormatLine({{"text", text}});
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_TRUE(line.endsWith('\n'));
    const auto back = ParseLine(line.chopped(1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value("text").toString(), text);
}

}  // namespace
}  // namespace rudevudid::ui
