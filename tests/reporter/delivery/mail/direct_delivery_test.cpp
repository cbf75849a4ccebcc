/*
 * Tests ResolveMX and direct delivery by SendMailToRecipient against local DNS test servers. For
 * each test's life, platform::kDnsServersVariable points at those servers through
 * ScopedEnvironment. The tests cover MX lookup with and without "@", domains without an exchanger,
 * delivery to the found exchanger without login, and forged answers being passed over. They also
 * cover random query ids and ports, the exchanger's address coming from the same servers, a
 * garbage flood ending on time, and an unreachable server's socket error.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/mail/client_socket.h"
#include "reporter/outputs/mail/mx_resolver.h"
#include "reporter/outputs/mail/platform/dns_servers.h"
#include "reporter/outputs/mail/send_mail_to_recipient.h"

namespace rudevudid::delivery {
namespace {

using testing::DnsTestServer;
using testing::ScopedEnvironment;

// The error ResolveMX raised, or empty when it found a host.
std::string ResolveError(const std::string& address, uint32_t timeoutMs = 30000) {
    // Returns the message of the ERurudoSocketError thrown, or an empty string when a host was
    // found.
    try {
        ResolveMX(address, timeoutMs);
    } catch (const ERurudoSocketError& error) {
        return error.what();
    }
    return "";
}

// A report mail straight to the exchanger of dev@mail.test, found through the DNS servers.
SmtpMail DirectMail(uint16_t port) {
    SmtpMail mail;
    mail.directToExchanger = true;
    mail.senderAddress = "bugs@sender.test";
    // The exchanger is looked up while the mail is built, so the fixture's DNS server must already
    // be set. Port is the test SMTP server's.
    mail.host = ResolveMX("dev@mail.test", 30000);
    mail.port = port;
    mail.recipient = "dev@mail.test";
    mail.subject = "Direct";
    mail.body = "Body";
    return mail;
}

class DirectDelivery : public ::testing::Test {
  protected:
    DnsTestServer dns;
    // Members are built in order, so the server exists before its Address() goes into the
    // variable.
    ScopedEnvironment servers{platform::kDnsServersVariable, dns.Address()};
};

TEST_F(DirectDelivery, TheMailExchangerOfTheRecipientsDomain) {
    // The test server names localhost as the exchanger of mail.test.
    EXPECT_EQ(ResolveMX("dev@mail.test", 30000), "localhost");
    // Without "@" the whole text is the domain.
    EXPECT_EQ(ResolveMX("mail.test", 30000), "localhost");
}

TEST_F(DirectDelivery, ADomainWithoutMailExchangerIsNotResolved) {
    for (const char* domain : {"nomx.test", "gone.test"}) {
        SCOPED_TRACE(domain);
        // Both domains give the same message naming only the domain.
        EXPECT_EQ(ResolveError(std::string("dev@") + domain),
                  std::string("Cannot resolve the \"") + domain + "\" MX record.");
    }
}

TEST_F(DirectDelivery, TheMailGoesToTheExchangerFound) {
    testing::SmtpTestServer smtp;
    // Cleared so that a failure message shows only this send's warning.
    capture::LastWarning() = {};
    SmtpMail mail = DirectMail(smtp.Port());
    mail.user = "ignored";  // direct delivery never logs in
    ASSERT_TRUE(SendMailToRecipient(mail)) << capture::LastWarning().message;
    const auto received = smtp.Mail(1);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->recipients, std::vector<std::string>{"dev@mail.test"});
    // No login was made even though a user is set.
    EXPECT_EQ(received->login, "");
}

// A DNS server that answers each query with forgeries before the true answer; the mail
// exchanger's own address is known to it alone, and its mail server listens on that address.
class DirectDeliveryAmongForgeries : public ::testing::Test {
  protected:
    // The server forges answers first, then answers truly. Its two maps give mail.test's exchanger
    // and that exchanger's address, 127.0.0.2.
    testing::HostileDnsServer dns{
        "forge-then-answer", {{"mail.test", "mx.mail.test"}}, {{"mx.mail.test", "127.0.0.2"}}};
    ScopedEnvironment servers{platform::kDnsServersVariable, dns.Address()};
};

TEST_F(DirectDeliveryAmongForgeries, OnlyTheTrueAnswerIsTaken) {
    EXPECT_EQ(ResolveMX("dev@mail.test", 30000), "mx.mail.test");
    const auto queries = dns.Queries(1);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].name, "mail.test");
    // Type 15 is the DNS MX record type.
    EXPECT_EQ(queries[0].type, 15);
}

TEST_F(DirectDeliveryAmongForgeries, QueriesCarryRandomIdsFromRandomPorts) {
    constexpr std::size_t kLookups = 8;
    for (std::size_t i = 0; i < kLookups; ++i) {
        ASSERT_EQ(ResolveMX("dev@mail.test", 30000), "mx.mail.test");
    }
    std::set<uint16_t> ids;
    std::set<uint16_t> ports;
    for (const auto& query : dns.Queries(kLookups)) {
        ids.insert(query.id);
        ports.insert(query.sourcePort);
    }
    // Two chance repeats among eight random numbers are already most unlikely.
    EXPECT_GE(ids.size(), kLookups - 2);
    EXPECT_GE(ports.size(), kLookups - 2);
}

TEST_F(DirectDeliveryAmongForgeries, TheExchangersAddressComesFromTheSameServers) {
    testing::SmtpTestServer smtp("accept", {}, {}, "127.0.0.2");
    capture::LastWarning() = {};
    ASSERT_TRUE(SendMailToRecipient(DirectMail(smtp.Port()))) << capture::LastWarning().message;
    EXPECT_TRUE(smtp.Mail(1));
    const auto queries = dns.Queries(2);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1].name, "mx.mail.test");
    // The second query asks for the exchanger's address, and type 1 is an A record.
    EXPECT_EQ(queries[1].type, 1);
}

TEST_F(DirectDeliveryAmongForgeries, AnExchangerWithoutAddressIsNotResolvedAndNotConnected) {
    testing::SmtpTestServer smtp;
    capture::LastWarning() = {};
    SmtpMail mail;
    mail.directToExchanger = true;
    // This name is in neither of the server's maps.
    mail.host = "gone.mail.test";
    mail.port = smtp.Port();
    mail.recipient = "dev@mail.test";
    mail.replyTimeoutMs = 3000;
    EXPECT_FALSE(SendMailToRecipient(mail));
    EXPECT_EQ(capture::LastWarning().code, capture::eeEmailSMTPError);
    // The failure comes back as an SMTP warning whose message starts with "[SMTP]" and the
    // connection error for the name. No mail reaches the server.
    EXPECT_TRUE(capture::LastWarning().message.starts_with(
        "[SMTP] Connection error: \"gone.mail.test: Name or service not known\"\r\n"))
        << capture::LastWarning().message;
    EXPECT_EQ(smtp.MailCount(), 0);
}

TEST(DirectDeliveryAmongGarbage, AFloodOfForgeriesEndsEachAttemptOnTime) {
    testing::HostileDnsServer dns("garbage");
    ScopedEnvironment servers(platform::kDnsServersVariable, dns.Address());
    // Attempts of 350, 450 and 550 ms: the flood must not lengthen them.
    EXPECT_EQ(ResolveError("dev@mail.test", 900), "Cannot resolve the \"mail.test\" MX record.");
    // Three queries were sent, one per attempt.
    EXPECT_EQ(dns.Queries(3).size(), 3u);
}

TEST(DirectDeliveryWithoutServer, AnUnreachableDnsServerEndsTheLookupWithItsSocketError) {
    ScopedEnvironment servers(platform::kDnsServersVariable,
                              "127.0.0.1:" + std::to_string(testing::FreePort(true)));
    // The variable takes host:port, here a free port with no DNS server behind it.
    const std::string error = ResolveError("dev@mail.test");
    EXPECT_TRUE(error.starts_with("Error into \"recv\": \"Connection refused\"")) << error;
}

}  // namespace
}  // namespace rudevudid::delivery
