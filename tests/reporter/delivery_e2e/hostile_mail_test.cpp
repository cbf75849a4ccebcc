// A program carrying the reporter fails while the servers it delivers to are hostile: a mail
// server whose greeting never ends, one that trickles it byte by byte, a DNS server that floods
// the program with forgeries and garbage, and one that forges answers before the true one. The
// program neither fills its memory nor waits for ever, its report stays in the log, and a
// forged answer never redirects the report.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery_e2e/e2e_support.h"

namespace rudevudid::e2e {
namespace {

using delivery::testing::HostileDnsServer;
using delivery::testing::SmtpTestServer;

constexpr const char* kThrown = "Label printer jammed.";
// What a hostile server may cost the failing program beyond a normal delivery.
constexpr long kMemoryMarginKiB = 64 * 1024;

std::vector<std::string> MailOptions(int method, uint16_t port) {
    return {"MailMethod=" + std::to_string(method), "SmtpHost=127.0.0.1",
            "SmtpPort=" + std::to_string(port), "SenderAddress=counter@pharmacy.test",
            "MailRecipients=dev@mail.test", "DialogKind=0",
            // The outcome on standard error; a fault ends the program instead of restarting it.
            "SendFlags=3", "TerminateOperation=1"};
}

struct Outcome {
    FailingRun run;
    rudevudid::testing::ProcessResult result;
};

// Runs the failing program once per option set, all at the same time: each hostile server
// holds its program for the whole reply time-out.
std::vector<Outcome> RunAtOnce(
    const std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>>&
        runs) {
    std::vector<Outcome> outcomes(runs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        threads.emplace_back([&, i] {
            outcomes[i].result = outcomes[i].run.Run(runs[i].first, "main", runs[i].second);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return outcomes;
}

TEST(HostileMailServers, TheProgramEndsInTimeWithinItsMemoryAndKeepsTheReport) {
    SmtpTestServer normal;
    SmtpTestServer endless("endless-greeting");
    SmtpTestServer trickle("trickle");
    HostileDnsServer garbage("garbage");
    const std::map<std::string, std::string> throughGarbage = {
        {"RUDEVUDID_DNS_SERVERS", garbage.Address()}};

    struct Case {
        const char* name;
        const char* error;  // the warning on standard error
    };
    const Case cases[] = {
        {"a normal server", nullptr},
        {"a greeting that never ends", "Error. [SMTP] Reply too long."},
        {"a greeting trickled byte by byte", "Error. [SMTP] Reply not ended in time."},
        {"a DNS server sending garbage", "Error. [SMTP] Cannot resolve the \"mail.test\" MX"},
    };
    const auto outcomes = RunAtOnce({{MailOptions(2, normal.Port()), {}},
                                     {MailOptions(2, endless.Port()), {}},
                                     {MailOptions(2, trickle.Port()), {}},
                                     {MailOptions(3, normal.Port()), throughGarbage}});

    ASSERT_TRUE(normal.Mail(1, 30)) << outcomes[0].result.errors;
    EXPECT_EQ(normal.MailCount(), 1);
    const long needed = outcomes[0].result.maxResidentKiB;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& result = outcomes[i].result;
        // Killed at the run's limit it would end with 128 + SIGKILL.
        EXPECT_EQ(result.status, 1) << result.errors.substr(0, 2000);
        EXPECT_LT(result.maxResidentKiB, needed + kMemoryMarginKiB);
        EXPECT_NE(rudevudid::testing::ReadAll(outcomes[i].run.LogFile()).find(kThrown),
                  std::string::npos);
        if (cases[i].error != nullptr) {
            EXPECT_NE(result.output.find("action 5 false"), std::string::npos) << result.output;
            EXPECT_NE(result.errors.find(cases[i].error), std::string::npos)
                << result.errors.substr(0, 2000);
        }
    }
}

TEST(HostileMailServers, ForgedDnsAnswersNeverRedirectTheReport) {
    // The true exchanger listens where only the true answers point; a forged exchanger name or
    // address would leave the report undelivered.
    SmtpTestServer exchanger("accept", {}, {}, "127.0.0.2");
    HostileDnsServer dns("forge-then-answer", {{"mail.test", "mx.mail.test"}},
                         {{"mx.mail.test", "127.0.0.2"}});
    FailingRun run;
    std::vector<std::string> options = MailOptions(3, exchanger.Port());
    options.push_back("SmtpHost=unused.invalid");
    const auto result = run.Run(options, "main", {{"RUDEVUDID_DNS_SERVERS", dns.Address()}});

    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_NE(result.output.find("action 5 true"), std::string::npos) << result.errors;
    const auto mail = exchanger.Mail(1, 30);
    ASSERT_TRUE(mail) << result.errors;
    EXPECT_EQ(mail->recipients, std::vector<std::string>{"dev@mail.test"});
}

}  // namespace
}  // namespace rudevudid::e2e
