/*
 * Checks the DNS wire-format helpers: the byte layout BuildDnsQuery produces, how IsAnswerTo
 * matches a reply to its query, and how ReadAddressAnswer takes an IPv4 address from a reply.
 * ReplyTo builds each reply from a real query. Each case then differs from a valid answer by one
 * byte or by a cut, so every case pins down the single field that makes the check fail.
 */
#include "reporter/outputs/mail/dns_message.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace rudevudid::delivery {
namespace {

using namespace std::string_literals;

TEST(DnsQuery, TheIdAndTheLabelsOfTheNameAfterTheHeader) {
    EXPECT_EQ(BuildDnsQuery(0xBEEF, "mail.example.test", kDnsTypeMx),
              "\xBE\xEF\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
              "\x04mail\x07"
              "example\x04test\x00\x00\x0F\x00\x01"s);
    EXPECT_EQ(BuildDnsQuery(0x0102, "a.test", kDnsTypeA),
              "\x01\x02\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01"
              "a\x04test\x00\x00\x01\x00\x01"s);
    // A trailing dot adds no empty label, which would end the name early.
    EXPECT_EQ(BuildDnsQuery(7, "example.test.", kDnsTypeMx),
              BuildDnsQuery(7, "example.test", kDnsTypeMx));
}

// A reply to `query` as a server writes it: the query's header turned into a response with one
// answer, its question, and the answer's record (owner name a pointer to the question).
std::string ReplyTo(const std::string& query, const std::string& record) {
    // Starting from the query keeps the id and the question identical, so only the header needs
    // changing. In the 12-byte header, offsets 2 and 3 are the flags and offset 7 is the low byte
    // of the answer count.
    std::string reply = query;
    reply[2] = '\x81';
    reply[3] = '\x80';
    reply[7] = 1;
    // 0xC0 0x0C is a compression pointer to offset 12, where the question name begins right after
    // the header.
    return reply + "\xC0\x0C"s + record;
}

const std::string kQuery = BuildDnsQuery(0x3A7C, "mail.test", kDnsTypeMx);
const std::string kMxRecord = "\x00\x0F\x00\x01\x00\x00\x0E\x10\x00\x09\x00\x0A\x02mx\xC0\x0C"s;

TEST(DnsAnswer, OnlyAResponseUnderTheQueryIdToTheSameQuestionAnswersIt) {
    struct Case {
        const char* name;
        std::string reply;
        bool answers;
    };
    const std::string answer = ReplyTo(kQuery, kMxRecord);
    auto changed = [&](std::size_t at, char value) {
        std::string reply = answer;
        reply[at] = value;
        return reply;
    };
    // Offsets trace the name "mail.test" from byte 12: byte 13 is the 'm' of its first label and
    // 14 is the 'a'. Byte 24 is the low byte of the question type, 26 the low byte of the class,
    // and 5 the low byte of the question count. Twenty bytes end inside the name.
    const Case cases[] = {
        {"the answer", answer, true},
        {"the name in other letter cases", changed(13, 'M'), true},
        {"another id", changed(1, 0x7D), false},
        {"not a response", changed(2, 0x01), false},
        {"another name", changed(14, 'x'), false},
        {"another type", changed(24, 0x01), false},
        {"another class", changed(26, 0x03), false},
        {"two questions", changed(5, 2), false},
        {"no question", changed(5, 0), false},
        {"the header alone", answer.substr(0, 12), false},
        {"cut in the question", answer.substr(0, 20), false},
        {"a few bytes", "\x3A\x7C\x81"s, false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsAnswerTo(c.reply, kQuery), c.answers);
    }
}

TEST(DnsAnswer, TheFirstAddressRecordPastAnyAlias) {
    const std::string query = BuildDnsQuery(1, "mx.mail.test", kDnsTypeA);
    const std::string address = "\x00\x01\x00\x01\x00\x00\x0E\x10\x00\x04\x7F\x00\x00\x02"s;
    const std::string alias = "\x00\x05\x00\x01\x00\x00\x0E\x10\x00\x05\x02mx\xC0\x0C"s;
    // A second pointer-owned record follows the alias, and byte 7 raises the answer count to 2, so
    // the reader must walk past the alias record to reach the address record.
    std::string aliasFirst = ReplyTo(query, alias) + "\xC0\x0C"s + address;
    aliasFirst[7] = 2;
    struct Case {
        const char* name;
        std::string reply;
        const char* address;  // nullptr: none
    };
    // The address record carries a 4-byte payload. The "another length" case keeps its type,
    // class, TTL and the first length byte, then declares only three bytes. The reply to this
    // query is 46 bytes long, so cutting it to 40 stops inside the address record.
    const Case cases[] = {
        {"an address", ReplyTo(query, address), "127.0.0.2"},
        {"an alias, then the address", aliasFirst, "127.0.0.2"},
        {"an alias only", ReplyTo(query, alias), nullptr},
        {"an address of another length", ReplyTo(query, address.substr(0, 9) + "\x03\x7F\x00\x00"s),
         nullptr},
        {"cut in the address", ReplyTo(query, address).substr(0, 40), nullptr},
        {"no answer", query, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<in_addr> found = ReadAddressAnswer(c.reply);
        if (c.address == nullptr) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            char text[INET_ADDRSTRLEN];
            // Comparing as dotted text keeps the test independent of the byte order inside
            // in_addr.
            EXPECT_STREQ(::inet_ntop(AF_INET, &*found, text, sizeof text), c.address);
        }
    }
}

}  // namespace
}  // namespace rudevudid::delivery
