/*
 * Tests the pieces that build an outgoing report mail: header cleaning, the From value and
 * envelope sender, the Date header, the MIME body with base64 attachments, the final message text
 * with dot transparency, recipient splitting, and the mailto fallback address. Each function is
 * fed fixed input and compared byte for byte, so the expected strings record the exact wire
 * format.
 */
#include "reporter/outputs/mail/mail_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "reporter/base/codecs/base64.h"
#include "reporter/outputs/mail/mail_client.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

TEST(MailMessage, ControlCharacterRunsBecomeOneBlank) {
    // Each run of control characters, whether CR, LF, tab or others, collapses to a single blank.
    // Runs at either end also become a blank rather than being trimmed.
    EXPECT_EQ(CleanControlRuns("a\r\n\tb\x01"
                               "c"),
              "a b c");
    EXPECT_EQ(CleanControlRuns("\n\nSubject\n"), " Subject ");
    EXPECT_EQ(CleanControlRuns("plain text"), "plain text");
}

TEST(MailMessage, FromValueAndEnvelopeSender) {
    struct Case {
        const char* sender;
        const char* from;
        const char* envelope;
    };
    // A bare address is wrapped with the quoted display name, and control characters inside it
    // become a blank. A sender that already carries a bracketed address is used unchanged. The
    // envelope is taken from between the brackets only after a quote, a blank and a bracket.
    static constexpr Case kCases[] = {
        {"bugs@example.test", "\"Ana Lima\" <bugs@example.test>", "bugs@example.test"},
        {"bugs@exa\r\nmple.test", "\"Ana Lima\" <bugs@exa mple.test>", "bugs@exa mple.test"},
        // A display name without quotes and the address in brackets: used as it stands, and
        // without the quote-blank-bracket sequence the envelope is the whole text.
        {"Ana <bugs@example.test>", "Ana <bugs@example.test>", "Ana <bugs@example.test>"},
        {"\"Ana\" <bugs@example.test>", "\"Ana\" <bugs@example.test>", "bugs@example.test"},
        {"", "\"Ana Lima\" <>", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sender);
        const std::string from = FromValue(c.sender, "Ana Lima");
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(EnvelopeSender(from), c.envelope);
    }
}

TEST(MailMessage, DateInLocalTimeWithTheZoneInWholeHours) {
    // TZ is saved here and restored at the end, so the zone changes do not leak into other tests
    // in the process.
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    struct Case {
        const char* zone;
        const char* date;
    };
    static constexpr Case kCases[] = {
        {"UTC0", "Wed, 31 Jan 2024 23:59:59 +0000"},
        {"<-03>3", "Wed, 31 Jan 2024 20:59:59 -0300"},
        {"<+0530>-5:30", "Thu, 1 Feb 2024 05:29:59 +0500"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        // tzset above makes the library reread TZ first. The same instant is formatted in three
        // zones. In the half-hour zone the clock is shifted by 5:30, but the zone field reads
        // +0500, with the minutes dropped.
        EXPECT_EQ(MailDate(1706745599), c.date);
    }
    if (old != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(MailMessage, MimeBodyCarriesTheTextAndEachExistingFileInBase64Lines) {
    rudevudid::testing::TempFolder folder;
    std::string archive(200, '\0');
    for (std::size_t i = 0; i < archive.size(); ++i) {
        // Multiplying by 7 yields non-text bytes, zeros included, so base64 is exercised on binary
        // data.
        archive[i] = static_cast<char>(i * 7);
    }
    const std::string zip = folder.Write("BugReport.zip", archive);
    const std::string png = folder.Write("shot.PnG", "png bytes");
    // The missing file is skipped. The mixed-case PnG extension still gets image/png, so the type
    // is chosen regardless of letter case.
    const std::string body = MimeBody(
        "line one\nline two",
        {{zip, "BugReport__PC01.zip"}, {folder.Path() + "gone.txt", "x"}, {png, "shot.PnG"}});
    const std::string encoded = capture::EncodeBase64(archive);
    // 200 bytes make 67 groups of three (the last one padded), each written as 4 characters,
    // giving 268. The body breaks them into lines of 80, 80, 80 and 28.
    ASSERT_EQ(encoded.size(), 268u);
    const std::string expected =
        "This is a multi-part message in MIME format\r\n\r\n--=_xcjvnxkbhvfkxzhfdbvzldjhfv\r\n"
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
        "line one\r\nline two\r\n"
        "\r\n--=_xcjvnxkbhvfkxzhfdbvzldjhfv\r\nContent-Type: application/octet-stream;\r\n"
        "        name=\"BugReport__PC01.zip\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment;\r\n        filename=\"BugReport__PC01.zip\"\r\n\r\n" +
        encoded.substr(0, 80) + "\r\n" + encoded.substr(80, 80) + "\r\n" + encoded.substr(160, 80) +
        "\r\n" + encoded.substr(240) +
        "\r\n"
        "\r\n--=_xcjvnxkbhvfkxzhfdbvzldjhfv\r\nContent-Type: image/png;\r\n"
        "        name=\"shot.PnG\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment;\r\n        filename=\"shot.PnG\"\r\n\r\n" +
        capture::EncodeBase64("png bytes") +
        "\r\n"
        "--=_xcjvnxkbhvfkxzhfdbvzldjhfv--\r\n";
    EXPECT_EQ(body, expected);
}

TEST(MailMessage, MessageTextHeadersAndDotTransparency) {
    // Lines that begin with a dot get one more dot; a dot elsewhere, as in "three.", is left
    // alone.
    const std::string mime = MimeBody(".\r\n..two\r\nthree.", {});
    // 12345 becomes the local part of the Message-ID.
    const std::string text =
        MailMessageText("Wed, 31 Jan 2024 23:59:59 +0000", "\"Ana\" <a@b.test>", "Crash\r\nin X",
                        "c@d.test", 12345, mime);
    const std::string head =
        "Date: Wed, 31 Jan 2024 23:59:59 +0000\r\nFrom: \"Ana\" <a@b.test>\r\n"
        "Subject: Crash in X\r\nTo: <c@d.test>\r\n"
        "Content-Type: multipart/mixed; boundary=\"=_xcjvnxkbhvfkxzhfdbvzldjhfv\";\r\n"
        "MIME-Version: 1.0\r\nMessage-ID: <12345@rudevudid.invalid>\r\n\r\n";
    ASSERT_TRUE(text.starts_with(head));
    EXPECT_NE(text.find("\r\n..\r\n...two\r\nthree.\r\n"), std::string::npos);
    // The message ends with a lone dot after the closing boundary's CRLF, which marks the end of
    // the data.
    EXPECT_TRUE(text.ends_with("--=_xcjvnxkbhvfkxzhfdbvzldjhfv--\r\n."));
}

TEST(MailRecipients, SplitAtCommasAndSemicolonsWithoutEmptyItems) {
    struct Case {
        const char* list;
        std::vector<std::string> items;
    };
    // Commas and semicolons both separate items. Blanks and tabs around items are dropped and
    // empty items vanish, so an empty or blank list gives no recipients.
    const Case cases[] = {
        {"a@x.test", {"a@x.test"}},
        {" a@x.test ; b@y.test,c@z.test ", {"a@x.test", "b@y.test", "c@z.test"}},
        {";; , a@x.test;  ;", {"a@x.test"}},
        {"", {}},
        {" \t", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(SplitRecipients(c.list), c.items);
    }
}

TEST(MailtoAddress, KeepsLettersDigitsDashAndHighBytesAndEscapesTheRest) {
    // Recipients go in unescaped. In subject and body, letters, digits, dash and bytes above 0x7F
    // stay as they are, while colon, blank, CR and LF become %XX.
    EXPECT_EQ(MailtoAddress("a@b.test; c@d.test", "Erro: ação", "x-1 2\r\n"),
              "mailto:a@b.test; c@d.test?Subject=Erro%3A%20a\xC3\xA7\xC3\xA3o&Body=x-1%202%0D%0A");
}

TEST(MailtoAddress, ALongReportIsCutToFitOneArgumentAndNeverInsideAnEscape) {
    // Each dot escapes to three characters, so this body would grow to 300000 characters. The
    // address is cut to between 100 and 120 KiB, and the cut falls after a whole %2E.
    const std::string address = MailtoAddress("a@b.test", "s", std::string(100000, '.'));
    EXPECT_LE(address.size(), 120u * 1024);
    EXPECT_GT(address.size(), 100u * 1024);
    EXPECT_TRUE(address.ends_with("%2E"));
}

}  // namespace
}  // namespace rudevudid::delivery
