// A program carrying the reporter fails, and its report reaches a real SMTP server: through the
// configured server, straight to the exchanger that a real DNS server names, from a thread of
// its own while the program ends, and with the screenshot of a real X server.
#include <gtest/gtest.h>

#include <algorithm>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery_e2e/e2e_support.h"
#include "reporter/support/x_server.h"

namespace rudevudid::e2e {
namespace {

using delivery::testing::DnsTestServer;
using delivery::testing::SmtpTestServer;

std::vector<std::string> MailOptions(const SmtpTestServer& server, int method) {
    return {"MailMethod=" + std::to_string(method), "SmtpHost=127.0.0.1",
            "SmtpPort=" + std::to_string(server.Port()), "SenderAddress=counter@pharmacy.test",
            "MailRecipients=dev@mail.test", "MailSubject=EMITDAV failure", "DialogKind=0",
            // A fault ends the program instead of restarting it.
            "TerminateOperation=1"};
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct MailCase {
    const char* name;
    int method;               // 2 the configured server, 3 the recipient's exchanger
    std::uint16_t sendFlags;  // 0x0080: on a thread of its own
    const char* what;         // how the program fails
    int status;               // how it ends
    bool repeatEnds;          // the repeat check ends the program after the first report
    const char* message;      // what the report says
};

constexpr const char* kThrown = "Label printer jammed.";

// The program ends right after its report in "main" and "worker" alike (at once, or when main
// returns): a report sent on a thread of its own must still be out first. With the repeat
// check's end, the delivery's continuation carries out the terminate operation: on the handling
// thread, or on the delivery's own thread after the report is out. A fault is reported by the
// signal thread, and the program ends right after: its report is never left to a thread of its
// own.
constexpr MailCase kMailCases[] = {
    {"configured server", 2, 0x0001, "main", 1, false, kThrown},
    {"exchanger found through DNS", 3, 0x0001, "main", 1, false, kThrown},
    {"own thread, program ends at once", 2, 0x0081, "main", 1, false, kThrown},
    {"own thread, program goes on and returns", 2, 0x0081, "worker", 0, false, kThrown},
    {"repeat check ends the program", 2, 0x0001, "worker", 1, true, kThrown},
    {"own thread, then the repeat check ends it", 2, 0x0081, "worker", 1, true, kThrown},
    {"fault, own thread asked for", 2, 0x0081, "segv", 1, false, "Access violation at address "},
};

TEST(MailDelivery, TheReportReachesTheSmtpServerWithItsArchive) {
    for (const MailCase& mailCase : kMailCases) {
        SCOPED_TRACE(mailCase.name);
        SmtpTestServer server;
        std::optional<DnsTestServer> dns;
        std::map<std::string, std::string> environment;
        std::vector<std::string> options = MailOptions(server, mailCase.method);
        options.push_back("SendFlags=" + std::to_string(mailCase.sendFlags));
        if (mailCase.repeatEnds) {
            options.insert(options.end(), {"RepeatCount=1", "RepeatAction=1", "RepeatMinutes=1"});
        }
        if (mailCase.method == 3) {
            dns.emplace();
            environment["RUDEVUDID_DNS_SERVERS"] = dns->Address();
            options.push_back("SmtpHost=unused.invalid");
        }
        FailingRun run;
        const auto result = run.Run(options, mailCase.what, environment);

        EXPECT_EQ(result.status, mailCase.status) << result.errors;
        // The program's main thread may write between the two while it goes on.
        const std::size_t before = result.output.find("action 4 true\n");
        EXPECT_NE(before, std::string::npos) << result.output;
        EXPECT_NE(result.output.find("action 5 true\n", before), std::string::npos)
            << result.output;
        // Progress goes to standard error in a program without a display.
        EXPECT_NE(result.errors.find("Send. Message 1/1: "), std::string::npos) << result.errors;
        const auto mail = server.Mail(1, 30);
        ASSERT_TRUE(mail) << result.errors;
        EXPECT_EQ(mail->recipients, std::vector<std::string>{"dev@mail.test"});
        ASSERT_EQ(mail->attachments.size(), 1u);
        EXPECT_EQ(mail->attachments[0].name, "BugReport.zip");
        const auto entries = ArchiveEntries(mail->attachments[0].content, run.folder.Path());
        ASSERT_EQ(entries.count("counter.rdl"), 1u);
        EXPECT_NE(entries.at("counter.rdl").find(mailCase.message), std::string::npos);
        EXPECT_EQ(entries.count("Screenshot.png"), 0u);
        // The report is also in the log, and the delivery's files are gone.
        EXPECT_NE(rudevudid::testing::ReadAll(run.LogFile()).find(mailCase.message),
                  std::string::npos);
        EXPECT_EQ(run.LeftInTemp(), std::vector<std::string>{});
        EXPECT_EQ(server.MailCount(), 1);
    }
}

TEST(MailDelivery, AReportAlreadyInTheLogIsNotSentAgain) {
    SmtpTestServer server;
    std::vector<std::string> options = MailOptions(server, 2);
    options.push_back("ReportFlags=1");
    FailingRun run;
    for (int i = 0; i < 2; ++i) {
        const auto result = run.Run(options, "main");
        EXPECT_EQ(result.status, 1) << result.errors;
    }
    ASSERT_TRUE(server.Mail(1, 30));
    EXPECT_EQ(server.MailCount(), 1);
    const std::string log = rudevudid::testing::ReadAll(run.LogFile());
    EXPECT_NE(log.find("2.8 Count         : 2\r\n"), std::string::npos) << log;
}

// The log of an older reporter version is deleted with ReportFlags 0x04, and with it the entry
// that made this report a duplicate: the report is saved anew and sent.
TEST(MailDelivery, AReportCountedInALogOfAnOlderVersionIsSavedAnewAndSent) {
    FailingRun run;
    const auto first = run.Run({"DialogKind=0", "ReportFlags=1"}, "main");
    ASSERT_EQ(first.status, 1) << first.errors;
    std::string log = rudevudid::testing::ReadAll(run.LogFile());
    ASSERT_EQ(log.rfind("RudevuDid 6.0.6\r\n", 0), 0u) << log.substr(0, 100);
    log.replace(0, 15, "RudevuDid 5.9.9");
    run.folder.Write("counter.rdl", log);

    SmtpTestServer server;
    std::vector<std::string> options = MailOptions(server, 2);
    options.push_back("ReportFlags=5");
    const auto result = run.Run(options, "main");
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_TRUE(server.Mail(1, 30)) << result.errors;
    const std::string saved = rudevudid::testing::ReadAll(run.LogFile());
    EXPECT_EQ(saved.rfind("RudevuDid 6.0.6\r\n", 0), 0u);
    EXPECT_EQ(CountOf(saved, "RudevuDid "), 1) << saved;
    EXPECT_NE(saved.find("2.8 Count         : 1\r\n"), std::string::npos);
}

TEST(MailDelivery, TheWholeLogAndItsXmlGoOutWhenAsked) {
    SmtpTestServer server;
    std::vector<std::string> options = MailOptions(server, 2);
    options.push_back("SendFlags=" + std::to_string(0x0004 | 0x0008));
    options.push_back("ReportFlags=0");
    FailingRun run;
    for (int i = 0; i < 2; ++i) {
        const auto result = run.Run(options, "main");
        EXPECT_EQ(result.status, 1) << result.errors;
    }
    const auto mail = server.Mail(2, 30);
    ASSERT_TRUE(mail);
    ASSERT_EQ(mail->attachments.size(), 1u);
    const auto entries = ArchiveEntries(mail->attachments[0].content, run.folder.Path());
    ASSERT_EQ(entries.count("counter.rdl"), 1u);
    ASSERT_EQ(entries.count("counter.xml"), 1u);
    // The second report carries both entries of the log.
    EXPECT_EQ(CountOf(entries.at("counter.rdl"), kThrown), 2);
    EXPECT_EQ(CountOf(entries.at("counter.xml"), kThrown), 2);
}

TEST(MailDelivery, AReportThatCannotGoOutStaysInTheLog) {
    FailingRun run;
    const uint16_t closedPort = delivery::testing::FreePort(false);
    const auto result =
        run.Run({"MailMethod=2", "SmtpHost=127.0.0.1", "SmtpPort=" + std::to_string(closedPort),
                 "MailRecipients=dev@mail.test", "DialogKind=0", "SendFlags=3"},
                "main");
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_NE(result.output.find("action 5 false"), std::string::npos) << result.output;
    EXPECT_NE(result.errors.find("Error. [SMTP] "), std::string::npos) << result.errors;
    EXPECT_NE(rudevudid::testing::ReadAll(run.LogFile()).find(kThrown), std::string::npos);
    EXPECT_EQ(run.LeftInTemp(), std::vector<std::string>{});
}

// What a failed delivery shows on standard error names the server as configured and never
// holds the password, however far the conversation got.
TEST(MailDelivery, AFailedDeliveryNeverReachesAMadeUpServerNorShowsThePassword) {
    const std::string password = "s3cret:pharmacy";
    struct Case {
        const char* name;
        const char* mode;   // of the SMTP server on 127.0.0.1
        const char* host;   // SmtpHost
        const char* shown;  // in the warning on standard error
    };
    static constexpr Case kCases[] = {
        // A made-up 0.0.0.0 would reach the server of this machine.
        {"a typo in the server's name", "accept", "smtp.invalid",
         "Error. [SMTP] Connection error: \"smtp.invalid: "},
        {"refused after the log-in", "reject-MAIL", "127.0.0.1", "MAIL FROM:"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(c.mode, "reporter", password);
        std::vector<std::string> options = MailOptions(server, 2);
        options.insert(options.end(), {std::string("SmtpHost=") + c.host, "SmtpUserId=reporter",
                                       "SmtpPassword=" + password, "SendFlags=3"});
        FailingRun run;
        const auto result = run.Run(options, "main");

        EXPECT_EQ(result.status, 1) << result.errors;
        EXPECT_NE(result.output.find("action 5 false"), std::string::npos) << result.output;
        EXPECT_NE(result.errors.find(c.shown), std::string::npos) << result.errors;
        for (const std::string& secret : {password, std::string("czNjcmV0OnBoYXJtYWN5")}) {
            EXPECT_EQ(result.errors.find(secret), std::string::npos) << result.errors;
        }
        EXPECT_EQ(server.MailCount(), 0);
        EXPECT_NE(rudevudid::testing::ReadAll(run.LogFile()).find(kThrown), std::string::npos);
    }
}

TEST(MailDelivery, UnderXTheArchiveCarriesTheScreenshot) {
    rudevudid::testing::XServer display;
    SmtpTestServer server;
    std::vector<std::string> options = MailOptions(server, 2);
    options.push_back("SendFlags=" + std::to_string(0x0010));
    FailingRun run;
    // No companion: nothing may wait for a user, and without a dialog the screenshot box keeps
    // its initial state.
    const auto result = run.Run(options, "main",
                                {{"DISPLAY", display.Display()},
                                 {"QT_QPA_PLATFORM", ""},
                                 {"RUDEVUDID_UI", "/nonexistent/rudevudid-ui"}});

    EXPECT_EQ(result.status, 1) << result.errors;
    const auto mail = server.Mail(1, 30);
    ASSERT_TRUE(mail) << result.errors;
    ASSERT_EQ(mail->attachments.size(), 1u);
    const auto entries = ArchiveEntries(mail->attachments[0].content, run.folder.Path());
    ASSERT_EQ(entries.count("Screenshot.png"), 1u) << result.errors;
    const std::string png = run.folder.Write("Screenshot.png", entries.at("Screenshot.png"));
    const auto check =
        rudevudid::testing::RunProcess("/usr/bin/pngcheck", {png}, run.folder.Path());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("palette"), std::string::npos) << check.output;
    EXPECT_EQ(run.LeftInTemp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace rudevudid::e2e
