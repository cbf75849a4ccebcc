/*
 * Checks the MX reply parser against hand-built replies to a single question, including compressed
 * names, cut-off data and name pointers that loop or point outside the reply. It also checks how
 * the DNS server list is taken from the variable's text or from resolv.conf text. Each table case
 * runs under SCOPED_TRACE, so a failure names its case. Every malformed reply is expected to give
 * an empty host, and an exception would fail the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "reporter/outputs/mail/mx_resolver.h"
#include "reporter/outputs/mail/platform/dns_servers.h"

namespace rudevudid::delivery {
namespace {

using namespace std::string_literals;

// A reply to the query for "mail.test" with one answer; the exchange's name as given.
std::string Reply(const std::string& exchange, uint16_t answers = 1) {
    // The answer count is placed into the header as one char, so only counts up to 255 can be
    // expressed. The question part is fixed, so every reply built here answers the same query.
    std::string reply = "\x41\x41\x81\x80\x00\x01\x00"s + static_cast<char>(answers) +
                        "\x00\x00\x00\x00\x04mail\x04test\x00\x00\x0F\x00\x01"s;
    // The record data is a fixed two-byte prefix followed by the exchange bytes exactly as the
    // caller passes them, with no terminator added, so cases can supply broken or pointer-ended
    // names.
    const std::string data = "\x00\x0A"s + exchange;
    // The data length is a single byte taken from data.size(), so the record always claims exactly
    // the bytes appended after it, whatever the name inside says.
    reply += "\xC0\x0C\x00\x0F\x00\x01\x00\x00\x0E\x10\x00"s + static_cast<char>(data.size());
    return reply + data;
}

TEST(MxReply, NamesAreReadThroughPointersAndWithinTheReply) {
    struct Case {
        const char* name;
        std::string reply;
        std::string host;
    };
    // In every malformed case below, the record still claims the right length; only the name
    // inside is cut short, loops or points outside the reply.
    const Case cases[] = {
        {"plain labels", Reply("\x02mx\x04mail\x04test\x00"s), "mx.mail.test"},
        {"pointer to the question's name", Reply("\x02mx\xC0\x0C"s), "mx.mail.test"},
        {"pointer to a later name", Reply("\x03mx2\xC0\x2F"s + "\x04host\x00"s), "mx2.host"},
        {"no answers", Reply("\x02mx\xC0\x0C"s, 0), ""},
        {"header only", std::string("\x41\x41\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00", 12), ""},
        {"cut inside the answer", Reply("\x02mx\xC0\x0C"s).substr(0, 30), ""},
        {"pointer loop", Reply("\xC0\x29"s), ""},
        {"pointer beyond the reply", Reply("\xC3\xFF"s), ""},
        {"label beyond the data", Reply("\x3Fmx"s), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadMxReply(c.reply), c.host);
    }
}

TEST(MxReply, TheFirstAnswerIsReadAsAnMxRecordWhateverItsType) {
    std::string reply = Reply("\x02mx\xC0\x0C"s);
    // Only the type field of the first answer changes, and the exchange is still returned, so the
    // parser does not filter answers by type.
    reply[0x1E] = 5;  // CNAME
    EXPECT_EQ(ReadMxReply(reply), "mx.mail.test");
}

TEST(DnsServers, FromTheVariableOnlyOrFromResolvConfWithTheLastResort) {
    using platform::DnsServer;
    struct Case {
        const char* variable;
        const char* resolvConf;
        std::vector<std::pair<std::string, uint16_t>> servers;
    };
    const Case cases[] = {
        {"127.0.0.1:5353", "nameserver 10.0.0.1\n", {{"127.0.0.1", 5353}}},
        {"127.0.0.1:5353, 127.0.0.2 bad:1 127.0.0.3:0",
         "",
         {{"127.0.0.1", 5353}, {"127.0.0.2", 53}}},
        {"",
         "# local\nnameserver 10.0.0.1\nnameserver ::1\nnameserver 0.0.0.0\nsearch x\n"
         "nameserver 10.0.0.2  # second\n",
         {{"10.0.0.1", 53}, {"10.0.0.2", 53}, {"1.1.1.1", 53}}},
        {"", "", {{"1.1.1.1", 53}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        // Both inputs are traced, so a failure shows the pair that produced it.
        SCOPED_TRACE(c.resolvConf);
        std::vector<std::pair<std::string, uint16_t>> servers;
        for (const DnsServer& server : platform::DnsServersFrom(c.variable, c.resolvConf)) {
            servers.emplace_back(server.host, server.port);
        }
        EXPECT_EQ(servers, c.servers);
    }
}

}  // namespace
}  // namespace rudevudid::delivery
