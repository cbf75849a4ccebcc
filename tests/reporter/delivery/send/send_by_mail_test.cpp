/*
 * Runs the whole send flow, SendReportNow with the fixture's request, options and recording
 * presenter, against test servers on the local host and a scripted mail client, then checks what
 * arrived and what the flow reported. Mail method 2 talks to the SMTP test server on its port.
 * Method 3 finds the exchanger through the DNS test server named in the DNS servers variable.
 * Method 1 hands the mail to the MAILER or BROWSER program. Each test sets options before its
 * single SendReportNow call, then checks some of the following: the received mail, the recorded
 * events, the presenter's calls, bars and messages, the last warning, and the temporary folder.
 * Received archives are unpacked with Python's zipfile module.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery/send/send_test_fixture.h"
#include "reporter/outputs/mail/platform/dns_servers.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using testing::ScopedEnvironment;
using testing::SmtpTestServer;

// The same seed gives the same bytes: each char keeps the low 8 bits of one mt19937 output, so the
// attachment's content is known in advance without a stored file.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

class SendByMail : public testing::SendFlowTest {
  protected:
    // The entries of a received archive, read with Python's zipfile: name and content.
    std::map<std::string, std::string> ArchiveEntries(const std::string& archive) const {
        // The archive and its entries go under received/ in the test's folder. Each entry is
        // written by its name straight into entries/, and the map is keyed by the file names found
        // there.
        const std::string path = folder.Write("received/archive.zip", archive);
        const std::string out = folder.Path() + "received/entries/";
        std::filesystem::create_directories(out);
        const auto result = rudevudid::testing::RunProcess(
            "/usr/bin/python3",
            {"-c",
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "for n in z.namelist(): open(sys.argv[2] + n, 'wb').write(z.read(n))\n",
             path, out},
            folder.Path());
        EXPECT_EQ(result.status, 0) << result.errors;
        std::map<std::string, std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            entries[entry.path().filename()] = ReadAll(entry.path());
        }
        return entries;
    }
};

TEST_F(SendByMail, TheSmtpServerReceivesTheArchiveOfTheReportSet) {
    SmtpTestServer server;
    const std::string attached = RandomBytes(100000, 7);
    // Three attachment items: a real file, a blank one between the semicolons, and a missing file.
    // The archive must later hold only the real file and the report, so the blank and missing
    // items are left out.
    options.SetAttachedFiles(folder.Write("data/attached.bin", attached) + "; ;" + folder.Path() +
                             "data/missing.txt");
    options.SetMailMethod(2);
    options.SetSmtpPort(server.Port());
    options.SetSendFlags(capture::kSendShowProgress | capture::kSendShowResult);
    ScopedEnvironment user("RD_TEST_STATION", "station 01");
    // %RD_TEST_STATION% in the body is replaced from the environment, giving "Report of station
    // 01" in the received body.
    options.SetMailBody("Report of %RD_TEST_STATION%");

    const SendOutcome outcome = SendReportNow(request, presenter);

    ASSERT_TRUE(outcome.delivered) << capture::LastWarning().message;
    const auto mail = server.Mail(1);
    ASSERT_TRUE(mail);
    EXPECT_NE(mail->body.find("Report of station 01\r\n"), std::string::npos) << mail->body;
    ASSERT_EQ(mail->attachments.size(), 1u);
    EXPECT_EQ(mail->attachments[0].name, "BugReport.zip");
    const auto entries = ArchiveEntries(mail->attachments[0].content);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries.at("attached.bin") == attached);
    EXPECT_EQ(entries.at("prog.rdl"), "Report text\r\nline 2\r\n\r\n\r\n");

    EXPECT_EQ(events, (std::vector<std::string>{"action 4 true", "action 5 true"}));
    EXPECT_EQ(presenter.calls,
              (std::vector<std::string>{"show", "text Message 1/1: Connecting with server...",
                                        "text Message 1/1: Connected with server.",
                                        "text Message 1/1: Sending message...", "close"}));
    // The bar must start at 0 and end at 100 percent; the values in between are not checked.
    EXPECT_EQ(presenter.bars.front(), 0);
    EXPECT_EQ(presenter.bars.back(), 100);
    EXPECT_EQ(presenter.messages,
              std::vector<std::string>{"Information.|The message was sent successfully.|info"});
    // Nothing the flow put in the temporary folder may remain after it returns.
    EXPECT_TRUE(LeftInTemp().empty());
}

TEST_F(SendByMail, DirectDeliveryFindsTheExchangerThroughTheDnsServer) {
    SmtpTestServer server;
    testing::DnsTestServer dns;
    ScopedEnvironment servers(platform::kDnsServersVariable, dns.Address());
    options.SetMailMethod(3);
    options.SetMailRecipients("dev@mail.test");
    // With direct delivery the SMTP host and user id go unused. The mail still arrives at the
    // local test server, and mail->login stays empty.
    options.SetSmtpHost("unused.invalid");
    options.SetSmtpUserId("never-used");
    options.SetSmtpPort(server.Port());
    options.SetSendFlags(capture::kSendShowProgress | capture::kSendInThread);
    options.SetReportInMessageBody(true);

    ASSERT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    const auto mail = server.Mail(1);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->recipients, std::vector<std::string>{"dev@mail.test"});
    EXPECT_EQ(mail->login, "");
    // The report went in the body, so there was nothing to pack.
    EXPECT_NE(mail->body.find("Report of the counter\r\n\r\n\r\nReport text\r\nline 2"),
              std::string::npos);
    EXPECT_TRUE(mail->attachments.empty());
    ASSERT_GE(presenter.calls.size(), 2u);
    // kSendInThread makes the window a background one, and direct delivery's first step is the DNS
    // look-up.
    EXPECT_EQ(presenter.calls[0], "show background");
    EXPECT_EQ(presenter.calls[1], "text Message 1/1: Resolving DNS...");
}

TEST_F(SendByMail, OneRecipientOfTwoSufficesAndTheFailureIsShown) {
    SmtpTestServer server;
    options.SetMailMethod(2);
    options.SetSmtpPort(server.Port());
    options.SetMailRecipients(" ; bad address@;, dev@example.test ;; ");
    options.SetSendFlags(capture::kSendShowProgress);

    // One accepted recipient is enough for delivered. The other recipient's SMTP failure still
    // becomes the last warning and the single "Error." message.
    ASSERT_TRUE(SendReportNow(request, presenter).delivered);
    EXPECT_EQ(server.MailCount(), 1);
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_TRUE(presenter.messages[0].starts_with("Error.|[SMTP] Connected to 127.0.0.1"));
    const auto& calls = presenter.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "text Message 1/2: Connecting with server..."),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "text Message 2/2: Sending message..."),
              calls.end());
    EXPECT_EQ(events, (std::vector<std::string>{"action 4 true", "action 5 true"}));
}

TEST_F(SendByMail, AFailedDeliveryIsRetriedOnRequestAndKeepsItsArchive) {
    SmtpTestServer server("reject-MAIL");
    options.SetMailMethod(2);
    options.SetSmtpPort(server.Port());
    // kSendNameWithTime puts the time into the kept archive's name. TZ is fixed to UTC so that the
    // name does not depend on the machine's time zone.
    options.SetSendFlags(capture::kSendShowResult | capture::kSendNameWithTime);
    options.SetBehaviourFlags(kBehaviourCopyOnFailure | kBehaviourKeepFailedArchive);
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // One retry means two attempts, seen as the two "error 5" events before the final "action 5
    // false".
    retries = 1;

    const SendOutcome outcome = SendReportNow(request, presenter);

    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(events,
              (std::vector<std::string>{"action 4 true", "error 5", "error 5", "action 5 false"}));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    EXPECT_NE(capture::LastWarning().message.find("554 5.7.1 MAIL refused"), std::string::npos);
    // Without SendFlags 0x0001 no progress is shown, and no "Error." message with it.
    EXPECT_EQ(presenter.messages, std::vector<std::string>{
                                      "Information.|Sorry, sending the message didn't work.|stop"});
    // kBehaviourCopyOnFailure puts the report text on the clipboard. kBehaviourKeepFailedArchive
    // leaves the archive in the test's folder instead of removing it with the other temporary
    // files.
    EXPECT_EQ(presenter.clipboard, "Report text\r\nline 2");
    EXPECT_EQ(outcome.keptArchive, folder.Path() + "BugReport__20240131235959.zip");
    const auto entries = ArchiveEntries(ReadAll(outcome.keptArchive));
    EXPECT_EQ(entries.at("prog.rdl"), "Report text\r\nline 2\r\n\r\n\r\n");
    EXPECT_TRUE(LeftInTemp().empty());
    EXPECT_EQ(server.MailCount(), 0);
}

TEST_F(SendByMail, AHandlerCancelsTheMailBeforeAnythingIsSent) {
    SmtpTestServer server;
    options.SetMailMethod(2);
    options.SetSmtpPort(server.Port());
    options.SetSendFlags(capture::kSendShowResult);
    // The fixture cancels at kActionBeforeMail, so only that action is recorded and the server
    // gets no mail.
    cancelAction = capture::kActionBeforeMail;

    EXPECT_FALSE(SendReportNow(request, presenter).delivered);
    EXPECT_EQ(events, std::vector<std::string>{"action 4 true"});
    EXPECT_EQ(presenter.messages, std::vector<std::string>{
                                      "Information.|Sorry, sending the message didn't work.|stop"});
    EXPECT_TRUE(LeftInTemp().empty());
    EXPECT_EQ(server.MailCount(), 0);
}

TEST_F(SendByMail, AServerThatNeverAnswersEndsWithTheTimeOut) {
    SmtpTestServer server("silent");
    options.SetMailMethod(2);
    options.SetSmtpPort(server.Port());
    // The silent server never answers, so the flow fails once the 2000 ms reply time-out passes,
    // with a single error event.
    request.smtpReplyTimeoutMs = 2000;
    EXPECT_FALSE(SendReportNow(request, presenter).delivered);
    EXPECT_TRUE(capture::LastWarning().message.starts_with("[SMTP] Socket timeout."));
    EXPECT_EQ(events, (std::vector<std::string>{"action 4 true", "error 5", "action 5 false"}));
}

TEST_F(SendByMail, AnUnreachableDnsServerEndsDirectDelivery) {
    // A free local port where no DNS test server runs, so the look-up gets no answer.
    ScopedEnvironment servers(platform::kDnsServersVariable,
                              "127.0.0.1:" + std::to_string(testing::FreePort(true)));
    options.SetMailMethod(3);
    options.SetMailRecipients("one@mail.test; two@mail.test");
    options.SetSendFlags(capture::kSendShowProgress);
    EXPECT_FALSE(SendReportNow(request, presenter).delivered);
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    EXPECT_TRUE(capture::LastWarning().message.starts_with("[SMTP] Error into \"recv\": "))
        << capture::LastWarning().message;
    // The look-up's failure ends the whole list: the second recipient is not tried.
    const auto& calls = presenter.calls;
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.find("2/2") != call.npos; }),
              0);
    // One failure message is shown for the whole list.
    EXPECT_EQ(presenter.messages.size(), 1u);
}

// xdg-email and xdg-open hand the mail to a recording client: MAILER and BROWSER.
class SendByMailClient : public SendByMail {
  protected:
    void SetUp() override {
        // The script appends each argument it gets, one per line, to RECORD_FILE and exits with
        // RECORD_STATUS, or 0 when that is unset. chmod makes it executable.
        client = folder.Write("client.sh",
                              "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$RECORD_FILE\"\n"
                              "exit ${RECORD_STATUS:-0}\n");
        ::chmod(client.c_str(), 0755);
        options.SetMailMethod(1);
    }

    std::string client;
    // Members are initialised in declaration order after the base class, so folder already exists
    // when record and the environment values are built.
    std::string record = folder.Path() + "record.txt";
    ScopedEnvironment noDisplay{"DISPLAY", ""};
    ScopedEnvironment recordFile{"RECORD_FILE", record};
    // The copies handed to the mail client stay in the temporary folder: this test's own.
    ScopedEnvironment temporary{"TMPDIR", folder.Path()};
};

TEST_F(SendByMailClient, TheMailClientGetsTheArchiveUnderItsAttachmentName) {
    ScopedEnvironment mailer("MAILER", client);
    options.SetSendFlags(capture::kSendNameWithComputer);
    ASSERT_TRUE(SendReportNow(request, presenter).delivered) << capture::LastWarning().message;
    const std::string address = ReadAll(record);
    // The mail client gets a mailto address with the subject percent-encoded, an attach parameter,
    // and the attachment's name with its underscores written as %5F.
    EXPECT_TRUE(address.starts_with("mailto:dev@example.test?subject=EMITDAV%20failure&"))
        << address;
    EXPECT_NE(address.find("attach="), std::string::npos);
    EXPECT_NE(address.find("BugReport%5F%5F"), std::string::npos) << address;
    EXPECT_TRUE(LeftInTemp().empty());
}

TEST_F(SendByMailClient, AFailedMailClientFallsBackToTheMailtoHandler) {
    ScopedEnvironment mailer("MAILER", client);
    ScopedEnvironment browser("BROWSER", client);
    // With RECORD_STATUS set to 1, both MAILER and BROWSER fail. retries = 0 leaves a single
    // attempt, so there is one error event and a shell error code.
    ScopedEnvironment status("RECORD_STATUS", "1");
    retries = 0;
    EXPECT_FALSE(SendReportNow(request, presenter).delivered);
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailShellError);
    EXPECT_EQ(events, (std::vector<std::string>{"action 4 true", "error 5", "action 5 false"}));
    const std::string recorded = ReadAll(record);
    // The fallback mailto address carries the report text in its Body parameter, with spaces as
    // %20 and line ends as %0D%0A.
    EXPECT_NE(recorded.find("mailto:dev@example.test?Subject=EMITDAV%20failure&Body=Report%20of"
                            "%20the%20counter%0D%0A%0D%0A%0D%0AReport%20text%0D%0Aline%202"),
              std::string::npos)
        << recorded;
}

}  // namespace
}  // namespace rudevudid::delivery
