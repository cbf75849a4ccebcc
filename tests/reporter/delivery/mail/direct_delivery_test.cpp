#include <gtest/gtest.h>

#include <string>

#include "reporter/capture/pipeline/internal_error.h"
#include "reporter/delivery/mail/client_socket.h"
#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery/mail/mx_resolver.h"
#include "reporter/delivery/mail/platform/dns_servers.h"
#include "reporter/delivery/mail/send_mail_to_recipient.h"

namespace rudevudid::delivery {
namespace {

using testing::DnsTestServer;
using testing::ScopedEnvironment;

// The error ResolveMX raised, or empty when it found a host.
std::string ResolveError(const std::string& address) {
    try {
        ResolveMX(address, 30000);
    } catch (const ERurudoSocketError& error) {
        return error.what();
    }
    return "";
}

class DirectDelivery : public ::testing::Test {
  protected:
    DnsTestServer dns;
    ScopedEnvironment servers{platform::kDnsServersVariable, dns.Address()};
};

TEST_F(DirectDelivery, TheMailExchangerOfTheRecipientsDomain) {
    EXPECT_EQ(ResolveMX("dev@mail.test", 30000), "localhost");
    // Without "@" the whole text is the domain.
    EXPECT_EQ(ResolveMX("mail.test", 30000), "localhost");
}

TEST_F(DirectDelivery, ADomainWithoutMailExchangerIsNotResolved) {
    for (const char* domain : {"nomx.test", "gone.test"}) {
        SCOPED_TRACE(domain);
        EXPECT_EQ(ResolveError(std::string("dev@") + domain),
                  std::string("Cannot resolve the \"") + domain + "\" MX record.");
    }
}

TEST_F(DirectDelivery, TheMailGoesToTheExchangerFound) {
    testing::SmtpTestServer smtp;
    capture::LastWarning() = {};
    SmtpMail mail;
    mail.directToExchanger = true;
    mail.senderAddress = "bugs@sender.test";
    mail.host = ResolveMX("dev@mail.test", 30000);
    mail.port = smtp.Port();
    mail.user = "ignored";  // direct delivery never logs in
    mail.recipient = "dev@mail.test";
    mail.subject = "Direct";
    mail.body = "Body";
    ASSERT_TRUE(SendMailToRecipient(mail)) << capture::LastWarning().message;
    const auto received = smtp.Mail(1);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->recipients, std::vector<std::string>{"dev@mail.test"});
    EXPECT_EQ(received->login, "");
}

TEST(DirectDeliveryWithoutServer, AnUnreachableDnsServerEndsTheLookupWithItsSocketError) {
    ScopedEnvironment servers(platform::kDnsServersVariable,
                              "127.0.0.1:" + std::to_string(testing::FreePort(true)));
    const std::string error = ResolveError("dev@mail.test");
    EXPECT_TRUE(error.starts_with("Error into \"recv\": \"Connection refused\"")) << error;
}

}  // namespace
}  // namespace rudevudid::delivery
