/*
 * Checks that the output of MakeSentryEnvelope has a header, an event item and one item for each
 * readable attachment, and that SentryTimestamp writes epoch milliseconds as UTC text.
 * EnvelopeBytes serialises each envelope and ReadEnvelope parses it back. Each envelope test
 * requires an empty reader error before it compares items. Attachment files are first written to
 * the fixture's temporary folder, and the envelope reads their bytes from there.
 */
#include "reporter/outputs/sentry/sentry_envelope.h"

#include <gtest/gtest.h>

#include "reporter/delivery/sentry/envelope_reader.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::TempFolder;
using testing::EnvelopeBytes;
using testing::ReadEnvelope;

constexpr const char* kDsn = "https://0123abcd@example.com/42";

class SentryEnvelopeTest : public ::testing::Test {
  protected:
    // Inside the raw string the \n is a JSON escape of two characters, not a line break, so the
    // payload compared in the first test is exactly this text.
    SentryEvent event{"0123456789abcdef0123456789abcdef",
                      R"({"event_id":"0123456789abcdef0123456789abcdef","message":"a\nb"})"};
    TempFolder folder;
};

TEST_F(SentryEnvelopeTest, HeaderNamesTheEventTheDsnAndTheMomentOfSending) {
    const auto envelope = ReadEnvelope(
        EnvelopeBytes(MakeSentryEnvelope(event, kDsn, "2026-12-13T09:15:02.125Z", {})));
    ASSERT_EQ(envelope.error, "");
    EXPECT_EQ(envelope.header, nlohmann::json({{"event_id", event.eventId},
                                               {"dsn", kDsn},
                                               {"sent_at", "2026-12-13T09:15:02.125Z"}}));
    ASSERT_EQ(envelope.items.size(), 1u);
    EXPECT_EQ(envelope.items[0].header["type"], "event");
    EXPECT_EQ(envelope.items[0].payload, event.json);
}

TEST_F(SentryEnvelopeTest, AttachmentsCarryTheirExactBytesAndNames) {
    // Bytes that would end a line or an item if the lengths were not exact.
    const std::string report = "Report\r\n\r\nline\n{\"type\":\"event\"}\n";
    // Four bytes of prefix plus 3000 generated bytes make 3004 in all, so the item's length header
    // must read 3004.
    std::string archive = "PK\x03\x04";
    for (int i = 0; i < 3000; ++i) {
        archive += static_cast<char>(i * 7919 % 256);
    }
    // The std::string(count, char) form keeps the five zero bytes, which a string literal would
    // stop at; the picture is 8 + 5 = 13 bytes.
    const std::string picture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5, '\0');
    const std::vector<SentryAttachment> attachments{
        {"emitdav_2026.rdl", "text/plain", folder.Write("report.txt", report)},
        {"BugReport.zip", "application/zip", folder.Write("BugReport.zip", archive)},
        {"Screenshot.png", "image/png", folder.Write("Screenshot.png", picture)},
    };

    const auto envelope =
        ReadEnvelope(EnvelopeBytes(MakeSentryEnvelope(event, kDsn, "t", attachments)));
    ASSERT_EQ(envelope.error, "");
    ASSERT_EQ(envelope.items.size(), 4u);
    const std::string bytes[] = {report, archive, picture};
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        SCOPED_TRACE(attachments[i].filename);
        // Item 0 is the event, so attachment i is item i + 1, in the order the attachments were
        // given.
        const auto& item = envelope.items[i + 1];
        EXPECT_EQ(item.header["type"], "attachment");
        EXPECT_EQ(item.header["filename"], attachments[i].filename);
        EXPECT_EQ(item.header["content_type"], attachments[i].contentType);
        EXPECT_EQ(item.header["attachment_type"], "event.attachment");
        // For the report this is 32: Report 6, two CRLFs 4, line and newline 5, the JSON 16, the
        // final newline 1.
        EXPECT_EQ(item.header["length"], bytes[i].size());
        EXPECT_EQ(item.payload, bytes[i]);
    }
}

TEST_F(SentryEnvelopeTest, FilesThatDoNotExistAreLeftOut) {
    // A path to a file never written, one real file and an empty path: only the real one becomes
    // an item, so there are two items in all.
    const std::vector<SentryAttachment> attachments{
        {"Screenshot.png", "image/png", folder.Path() + "Screenshot.png"},
        {"emitdav.rdl", "text/plain", folder.Write("emitdav.rdl", "text")},
        {"none", "text/plain", ""},
    };
    const auto envelope =
        ReadEnvelope(EnvelopeBytes(MakeSentryEnvelope(event, kDsn, "t", attachments)));
    ASSERT_EQ(envelope.error, "");
    ASSERT_EQ(envelope.items.size(), 2u);
    EXPECT_EQ(envelope.items[1].header["filename"], "emitdav.rdl");
}

TEST_F(SentryEnvelopeTest, NamesThatAreNotUtf8DoNotLoseTheEnvelope) {
    const std::vector<SentryAttachment> attachments{
        {"Relat\xF3rio.rdl", "text/plain", folder.Write("r.rdl", "text")}};
    const auto envelope =
        ReadEnvelope(EnvelopeBytes(MakeSentryEnvelope(event, kDsn, "t", attachments)));
    ASSERT_EQ(envelope.error, "");
    ASSERT_EQ(envelope.items.size(), 2u);
    // The lone byte 0xF3 is replaced with three bytes in the header rather than making the
    // envelope unreadable.
    EXPECT_EQ(envelope.items[1].header["filename"], "Relat\xEF\xBF\xBDrio.rdl");
}

TEST(SentryTimestamp, WritesUtcWithMilliseconds) {
    struct Case {
        std::int64_t milliseconds;
        const char* text;
    };
    // 951782400007 ms leaves 7 after the whole seconds, printed zero-padded as .007; zero
    // milliseconds still print as .000.
    static constexpr Case kCases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1796980502125, "2026-12-11T09:15:02.125Z"},
        {951782400007, "2000-02-29T00:00:00.007Z"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SentryTimestamp(c.milliseconds), c.text);
    }
}

}  // namespace
}  // namespace rudevudid::delivery
