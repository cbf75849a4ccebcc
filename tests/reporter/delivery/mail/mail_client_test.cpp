/*
 * Tests how reports are handed to the desktop mail tools: SendByMailClient goes through xdg-email
 * and SendByMailto through xdg-open. The fixture writes a shell script into a temporary folder and
 * points MAILER or BROWSER at it, so the tools run the script instead of a real client. The script
 * records its arguments and exits with RECORD_STATUS. Each test can then read back exactly what
 * was handed over, or force a failure. Failures are checked through capture::LastWarning, which
 * SetUp clears first.
 */
#include "reporter/outputs/mail/mail_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using testing::ScopedEnvironment;

// A mail client for xdg-email (MAILER) and xdg-open (BROWSER, the handler of a program without
// a display) that writes the arguments it was given, one a line, and ends with RECORD_STATUS.
class MailClientHandOver : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears any warning left by an earlier test, so a failure check sees only this test's
        // warning.
        capture::LastWarning() = {};
        // The script is made executable right after it is written, since the tools must be able to
        // run it.
        client = folder.Write("client.sh",
                              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RECORD_FILE\"\n"
                              "exit ${RECORD_STATUS:-0}\n");
        ::chmod(client.c_str(), 0755);
    }

    std::vector<std::string> Recorded() const {
        std::vector<std::string> lines;
        std::istringstream text(ReadAll(record));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    rudevudid::testing::TempFolder folder;
    std::string client;
    std::string record = folder.Path() + "record.txt";
    // Empty display variables give the no-display case the fixture's comment names, so the outcome
    // does not depend on the session the tests run in.
    ScopedEnvironment noDisplay{"DISPLAY", ""};
    ScopedEnvironment noWayland{"WAYLAND_DISPLAY", ""};
    ScopedEnvironment recordFile{"RECORD_FILE", record};
    // The copies handed to the mail client stay in the temporary folder: this test's own.
    ScopedEnvironment temporary{"TMPDIR", folder.Path()};
};

// Reads the value of `key` from a mailto address as xdg-email writes it ("&key=value").
std::string MailtoField(const std::string& address, const std::string& key) {
    // When the field is the last one, the search for '&' returns npos, and substr then takes the
    // rest of the address.
    const std::size_t at = address.find(key + "=");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t end = address.find('&', at);
    return address.substr(at + key.size() + 1, end - at - key.size() - 1);
}

// The text with xdg-email's %XX escapes undone.
std::string PercentDecoded(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two characters after it is copied as it stands. Otherwise stoi reads the
        // two hex digits, so "%20" gives a blank.
        if (text[i] == '%' && i + 2 < text.size()) {
            result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

TEST_F(MailClientHandOver, XdgEmailGetsSubjectBodyRecipientsAndNamedCopiesOfTheAttachments) {
    ScopedEnvironment mailer("MAILER", client);
    const std::string archive = folder.Write("BugReport.zip", std::string("PK\x03\x04zip", 7));
    // The recipient list has surrounding blanks and an empty item, the subject holds a CRLF that
    // must become one blank, and the second attachment does not exist and must be left out rather
    // than fail the send.
    ASSERT_TRUE(SendByMailClient(
        " a@x.test; ;b@y.test ", "Failure\r\nreport", "Body",
        {{archive, "BugReport__PC01.zip"}, {folder.Path() + "missing.zip", "missing.zip"}}));
    const std::vector<std::string> lines = Recorded();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& address = lines[0];
    // The first recipient becomes the mailto address itself, and the remaining one goes into the
    // to field.
    EXPECT_TRUE(address.starts_with("mailto:a@x.test?")) << address;
    EXPECT_EQ(MailtoField(address, "subject"), "Failure%20report");
    EXPECT_EQ(MailtoField(address, "body"), "Body");
    EXPECT_EQ(MailtoField(address, "to"), "b@y.test");
    const std::string attached = PercentDecoded(MailtoField(address, "attach"));
    // The handed-over file is a copy carrying the display name, not the original path, and it must
    // hold the same bytes.
    EXPECT_EQ(std::filesystem::path(attached).filename(), "BugReport__PC01.zip");
    EXPECT_EQ(ReadAll(attached), ReadAll(archive));
    EXPECT_EQ(address.find("missing"), std::string::npos);
    // TMPDIR from the fixture puts the copy here, so this prefix also shows it was written inside
    // the test's own folder.
    EXPECT_TRUE(attached.starts_with(folder.Path() + "rudevudid-mail-")) << attached;
}

TEST_F(MailClientHandOver, AMailClientThatFailsIsRecordedAsNotSent) {
    ScopedEnvironment mailer("MAILER", client);
    ScopedEnvironment status("RECORD_STATUS", "1");
    // Exit status 1 from the client script counts as not sent.
    EXPECT_FALSE(SendByMailClient("a@x.test", "s", "b", {}));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailMAPIError);
    EXPECT_EQ(capture::LastWarning().message, "[MAPI] Cannot send the MAPI message.");
}

TEST_F(MailClientHandOver, WithoutXdgEmailTheClientCannotBeOpened) {
    // A PATH holding only the temporary folder leaves xdg-email unfound.
    ScopedEnvironment path("PATH", folder.Path());
    EXPECT_FALSE(SendByMailClient("a@x.test", "s", "b", {}));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailMAPIError);
    EXPECT_EQ(capture::LastWarning().message, "[MAPI] Cannot open the MAPI dll.");
}

TEST_F(MailClientHandOver, TheMailtoAddressGoesToTheSystemsHandler) {
    ScopedEnvironment browser("BROWSER", client);
    // The recipient list is passed unchanged, semicolon included, while subject and body are
    // escaped. Non-ASCII letters stay as raw UTF-8 bytes.
    ASSERT_TRUE(SendByMailto("a@x.test;b@y.test", "Erro 1", "Corpo\r\n\r\n\r\nRelatório"))
        << capture::LastWarning().message;
    EXPECT_EQ(Recorded(), (std::vector<std::string>{
                              "mailto:a@x.test;b@y.test?Subject=Erro%201&Body=Corpo%0D%0A%0D%0A"
                              "%0D%0ARelat\xC3\xB3rio"}));
}

TEST_F(MailClientHandOver, AMailtoAddressNobodyOpensIsRecordedAsNotSent) {
    ScopedEnvironment browser("BROWSER", client);
    // A handler exit status of 4 is reported with its exit code in the warning text.
    ScopedEnvironment status("RECORD_STATUS", "4");
    EXPECT_FALSE(SendByMailto("a@x.test", "s", "b"));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailShellError);
    EXPECT_NE(capture::LastWarning().message.find("exit code"), std::string::npos);
}

TEST_F(MailClientHandOver, WithoutXdgOpenTheSystemsTextIsRecorded) {
    ScopedEnvironment path("PATH", folder.Path());
    EXPECT_FALSE(SendByMailto("a@x.test", "s", "b"));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailShellError);
    // With xdg-open absent, the warning is the system's error text for the failed start, behind a
    // [Shell] tag.
    EXPECT_EQ(capture::LastWarning().message, "[Shell] No such file or directory");
}

}  // namespace
}  // namespace rudevudid::delivery
