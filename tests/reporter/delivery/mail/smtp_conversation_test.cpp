/*
 * Drives SendMailToRecipient against a local SMTP test server started in one of its modes. Success
 * is checked on the mail as the server parsed it; failure is checked on the code and text left in
 * capture::LastWarning. SetUp clears that warning so each test sees only its own, and looping
 * tests clear it again per case. Every failure is expected to return false with eeEmailSMTPError
 * and a warning that carries the SMTP conversation so far, with the log-in lines masked.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reporter/base/codecs/base64.h"
#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/mail/send_mail_to_recipient.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using testing::SmtpTestServer;

// The same seed gives the same bytes on every run, so a content mismatch reproduces; each
// generator value is truncated to its low byte.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

class SmtpConversation : public ::testing::Test {
  protected:
    // The warning outlives each call, so every test starts from an empty one; the checks for
    // eeNone depend on this.
    void SetUp() override { capture::LastWarning() = {}; }

    // The body holds a line that is only a dot and a line starting with a dot, so every delivery
    // also checks that DATA keeps such lines intact; the first test looks for them in the received
    // body.
    SmtpMail Mail(uint16_t port) const {
        SmtpMail mail;
        mail.senderAddress = "bugs@sender.test";
        mail.host = "127.0.0.1";
        mail.port = port;
        mail.recipient = "dev@example.test";
        mail.subject = "EMITDAV failure";
        mail.body = "The report is attached.\r\n.\r\n.hidden line";
        // Ten seconds per server reply; the time-out test and the large-report test set their own
        // values.
        mail.replyTimeoutMs = 10000;
        return mail;
    }

    // The warning text as SendMailToRecipient records it.
    static std::string Warning() { return capture::LastWarning().message; }

    // Holds the attachment files each test writes.
    rudevudid::testing::TempFolder folder;
};

TEST_F(SmtpConversation, DeliversTheMessageWithEveryAttachmentByteForByte) {
    SmtpTestServer server;
    const std::string archive = RandomBytes(300 * 1024 + 7, 1);
    const std::string picture = RandomBytes(4000, 2);
    SmtpMail mail = Mail(server.Port());
    // The middle attachment names a file that does not exist; the checks below expect it to be
    // skipped, leaving two attachments and no warning.
    mail.attachments = {{folder.Write("BugReport.zip", archive), "BugReport__PC01.zip"},
                        {folder.Path() + "missing.txt", "missing.txt"},
                        {folder.Write("Screenshot.png", picture), "Screenshot.png"}};
    std::vector<int> steps;
    std::size_t lastSent = 0;
    std::size_t total = 0;
    // The first callback collects step numbers and the second tracks progress. Progress must never
    // go backward, and its last call must report done equal to all.
    const bool sent = SendMailToRecipient(mail, {[&](int text) { steps.push_back(text); },
                                                 [&](std::size_t done, std::size_t all) {
                                                     EXPECT_GE(done, lastSent);
                                                     lastSent = done;
                                                     total = all;
                                                 }});

    ASSERT_TRUE(sent) << Warning();
    EXPECT_EQ(capture::LastWarning().code, capture::eeNone);
    // The exact step sequence of a successful send; a refused or skipped step would change this
    // list.
    EXPECT_EQ(steps, (std::vector<int>{114, 115, 116}));
    // The total covers the whole encoded message, so it exceeds the raw archive size.
    EXPECT_GT(total, archive.size());
    EXPECT_EQ(lastSent, total);
    const auto received = server.Mail(1);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->mailFrom, "bugs@sender.test");
    EXPECT_EQ(received->recipients, std::vector<std::string>{"dev@example.test"});
    EXPECT_EQ(received->headers.at("Subject"), "EMITDAV failure");
    // The To line is checked on the raw text, because the header map would not show its exact
    // angle-bracket form.
    EXPECT_NE(received->raw.find("\r\nTo: <dev@example.test>\r\n"), std::string::npos);
    EXPECT_NE(received->headers.at("From").find("<bugs@sender.test>"), std::string::npos);
    EXPECT_TRUE(received->headers.at("Message-ID").ends_with("@rudevudid.invalid>"));
    EXPECT_NE(received->body.find("The report is attached.\r\n.\r\n.hidden line"),
              std::string::npos);
    ASSERT_EQ(received->attachments.size(), 2u);
    EXPECT_EQ(received->attachments[0].name, "BugReport__PC01.zip");
    EXPECT_EQ(received->attachments[0].contentType, "application/octet-stream");
    // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print hundreds of kilobytes of
    // binary.
    EXPECT_TRUE(received->attachments[0].content == archive);
    EXPECT_EQ(received->attachments[1].name, "Screenshot.png");
    EXPECT_EQ(received->attachments[1].contentType, "image/png");
    EXPECT_TRUE(received->attachments[1].content == picture);
}

TEST_F(SmtpConversation, LogsInWithAuthLogin) {
    SmtpTestServer server("accept", "reporter", "s3cret:x");
    SmtpMail mail = Mail(server.Port());
    mail.user = "reporter";
    mail.password = "s3cret:x";
    ASSERT_TRUE(SendMailToRecipient(mail)) << Warning();
    const auto received = server.Mail(1);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->login, "reporter");
}

TEST_F(SmtpConversation, AWrongPasswordEndsWithTheConversationAsWarning) {
    SmtpTestServer server("accept", "reporter", "right");
    SmtpMail mail = Mail(server.Port());
    mail.user = "reporter";
    mail.password = "wrong";
    EXPECT_FALSE(SendMailToRecipient(mail));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    // The warning opens with the connection line, then the server's greeting, each line ending in
    // CRLF.
    EXPECT_TRUE(Warning().starts_with("[SMTP] Connected to 127.0.0.1 port " +
                                      std::to_string(server.Port()) + "\r\n220 "))
        << Warning();
    EXPECT_NE(Warning().find("AUTH LOGIN\r\n334 "), std::string::npos) << Warning();
    EXPECT_NE(Warning().find("\r\n535 "), std::string::npos) << Warning();
    // A count of zero shows the server never accepted a message.
    EXPECT_EQ(server.MailCount(), 0);
}

TEST_F(SmtpConversation, TheLogInNeverShowsInTheWarning) {
    const std::string user = "reporter";
    const std::string password = "s3cret:x";
    struct Case {
        const char* mode;
        const char* failedAt;
    };
    // Refused after the log-in, and the log-in itself refused.
    static constexpr Case kCases[] = {{"reject-MAIL", "MAIL FROM:"}, {"accept", "\r\n535 "}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        capture::LastWarning() = {};
        // Only the accept case gets a mismatching server password; the reject case must pass the
        // log-in to reach MAIL.
        SmtpTestServer server(c.mode, user, c.mode == std::string("accept") ? "other" : password);
        SmtpMail mail = Mail(server.Port());
        mail.user = user;
        mail.password = password;
        EXPECT_FALSE(SendMailToRecipient(mail));
        EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
        EXPECT_NE(Warning().find(c.failedAt), std::string::npos) << Warning();
        // The user's line and the password's line, each answered.
        const std::size_t login = Warning().find("AUTH LOGIN\r\n334 ");
        // Both AUTH LOGIN lines must show as eight asterisks. The second mask is searched from
        // userLine + 10, past the 2 bytes of CRLF and the 8 asterisks of the first, so two
        // separate masked lines are required.
        const std::size_t userLine = Warning().find("\r\n********\r\n334 ", login);
        ASSERT_NE(userLine, std::string::npos) << Warning();
        EXPECT_NE(Warning().find("\r\n********\r\n", userLine + 10), std::string::npos)
            << Warning();
        // Neither the plain password nor the base64 form of the password or the user may appear
        // anywhere in the warning.
        for (const std::string& secret :
             {password, capture::EncodeBase64(password), capture::EncodeBase64(user)}) {
            EXPECT_EQ(Warning().find(secret), std::string::npos) << secret << "\n" << Warning();
        }
    }
}

TEST_F(SmtpConversation, AHostNameThatDoesNotResolveIsNeverReplacedByAnAddress) {
    // A server of this machine, which a made-up 0.0.0.0 would reach.
    SmtpTestServer server;
    SmtpMail mail = Mail(server.Port());
    // Names under .invalid do not resolve, so the send must fail at resolution; a zero MailCount
    // shows no substitute address reached the local server.
    mail.host = "smtp.invalid";
    EXPECT_FALSE(SendMailToRecipient(mail));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    EXPECT_TRUE(Warning().starts_with("[SMTP] Connection error: \"smtp.invalid: ")) << Warning();
    // The socket log is empty because no connection was ever made.
    EXPECT_TRUE(Warning().ends_with("\"\r\nSocket log:\r\n")) << Warning();
    EXPECT_EQ(server.MailCount(), 0);
}

TEST_F(SmtpConversation, AnEmptyUserNameStopsTheLoginWithoutAWarning) {
    SmtpTestServer server("accept", "reporter", "right");
    SmtpMail mail = Mail(server.Port());
    mail.password = "right";
    // A password without a user: the send fails without recording any warning, and nothing is
    // delivered.
    EXPECT_FALSE(SendMailToRecipient(mail));
    EXPECT_EQ(capture::LastWarning().code, capture::eeNone);
    EXPECT_EQ(server.MailCount(), 0);
}

TEST_F(SmtpConversation, ARefusalAtAnyStepEndsWithTheConversationAsWarning) {
    struct Case {
        const char* mode;
        bool login;
        const char* reply;
    };
    // Each mode makes the server refuse one command with a 554 5.x reply. The cases with a log-in
    // set a user, which is needed for the conversation to reach EHLO and AUTH.
    static constexpr Case kCases[] = {
        {"reject-HELO", false, "HELO "},       {"reject-RSET", false, "RSET\r\n554"},
        {"reject-MAIL", false, "MAIL FROM:"},  {"reject-RCPT", false, "RCPT TO:<dev@example.test>"},
        {"reject-DATA", false, "DATA\r\n554"}, {"reject-END", false, "554 5.6.0 Message refused"},
        {"reject-EHLO", true, "EHLO "},        {"reject-AUTH", true, "AUTH LOGIN\r\n554"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        capture::LastWarning() = {};
        SmtpTestServer server(c.mode);
        SmtpMail mail = Mail(server.Port());
        if (c.login) {
            mail.user = "reporter";
            mail.password = "pw";
        }
        EXPECT_FALSE(SendMailToRecipient(mail));
        EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
        EXPECT_TRUE(Warning().starts_with("[SMTP] Connected to 127.0.0.1 port ")) << Warning();
        EXPECT_NE(Warning().find(c.reply), std::string::npos) << Warning();
        EXPECT_NE(Warning().find("554 5."), std::string::npos) << Warning();
        EXPECT_EQ(server.MailCount(), 0);
    }
}

TEST_F(SmtpConversation, AGreetingOtherThan220EndsWithTheGreetingAsWarning) {
    SmtpTestServer server("greet-554");
    EXPECT_FALSE(SendMailToRecipient(Mail(server.Port())));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    // The whole warning is the connection line plus the greeting, so the client sent nothing after
    // the refusal.
    EXPECT_EQ(Warning(), "[SMTP] Connected to 127.0.0.1 port " + std::to_string(server.Port()) +
                             "\r\n554 5.3.2 No service here\r\n");
}

TEST_F(SmtpConversation, AServerThatNeverAnswersEndsWithTheTimeOut) {
    SmtpTestServer server("silent");
    SmtpMail mail = Mail(server.Port());
    // A two-second time-out keeps the test short; the socket log holds only the connection line,
    // because the silent server sent nothing.
    mail.replyTimeoutMs = 2000;
    EXPECT_FALSE(SendMailToRecipient(mail));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    EXPECT_EQ(Warning(), "[SMTP] Socket timeout.\r\nSocket log:\r\nConnected to 127.0.0.1 port " +
                             std::to_string(server.Port()) + "\r\n");
}

TEST_F(SmtpConversation, AConnectionClosedAmidTheDataEndsWithTheSocketError) {
    SmtpTestServer server("close-in-data");
    SmtpMail mail = Mail(server.Port());
    // A 4 MiB attachment (4 << 20 = 4194304 bytes) keeps the client writing when the server
    // closes, so the error may come from send or recv depending on timing.
    mail.attachments = {{folder.Write("BugReport.zip", RandomBytes(4 << 20, 3)), "a.zip"}};
    EXPECT_FALSE(SendMailToRecipient(mail));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    EXPECT_TRUE(Warning().starts_with("[SMTP] Error into \"send\": \"") ||
                Warning().starts_with("[SMTP] Error into \"recv\": \""))
        << Warning().substr(0, 300);
    // The server had accepted DATA before it closed the connection.
    EXPECT_NE(Warning().find("DATA\r\n354 go ahead\r\n"), std::string::npos);
}

TEST_F(SmtpConversation, NobodyListeningEndsWithTheConnectionError) {
    // A free port with nothing listening, so the connection is refused and the socket log stays
    // empty.
    SmtpMail mail = Mail(testing::FreePort(false));
    EXPECT_FALSE(SendMailToRecipient(mail));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    EXPECT_EQ(Warning(), "[SMTP] Connection error: \"Connection refused\"\r\nSocket log:\r\n");
}

TEST_F(SmtpConversation, AFiftyMegabyteReportArrivesWhole) {
    SmtpTestServer server;
    // 50 << 20 = 52428800 bytes. The real reply time-out replaces the fixture's ten seconds, and
    // Mail waits up to 300 seconds for the server to finish parsing.
    const std::string archive = RandomBytes(50 << 20, 4);
    SmtpMail mail = Mail(server.Port());
    mail.replyTimeoutMs = kSmtpReplyTimeoutMs;
    mail.attachments = {{folder.Write("BugReport.zip", archive), "BugReport.zip"}};
    ASSERT_TRUE(SendMailToRecipient(mail)) << Warning().substr(0, 500);
    const auto received = server.Mail(1, 300);
    ASSERT_TRUE(received);
    ASSERT_EQ(received->attachments.size(), 1u);
    EXPECT_EQ(received->attachments[0].content.size(), archive.size());
    EXPECT_TRUE(received->attachments[0].content == archive);
}

}  // namespace
}  // namespace rudevudid::delivery
