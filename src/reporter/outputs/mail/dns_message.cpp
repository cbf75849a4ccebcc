/*
 * Builds DNS queries and reads replies straight from their wire bytes. BuildDnsQuery writes a
 * header, a single question and class IN. IsAnswerTo and ReadAddressAnswer read the header, and
 * read the question through ReadQuestion, which uses ReadDnsName; ReadDnsName also reads the owner
 * names of answer records. Every read is checked against the message length and answers nothing
 * when a field would run past the end.
 */
#include "reporter/outputs/mail/dns_message.h"

#include <algorithm>
#include <cstring>

namespace rudevudid::delivery {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxLabel = 63;
constexpr uint16_t kClassIn = 1;
// More pointers than a message of 64 KiB could need means they run in a circle.
constexpr int kMaxPointers = 128;

unsigned Byte(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Two bytes taken high byte first, as DNS stores its numbers: 0x01 0x02 reads as 258.
unsigned Number(std::string_view bytes, std::size_t at) {
    return Byte(bytes, at) << 8 | Byte(bytes, at + 1);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names compare without regard to ASCII case, as DNS names do.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

struct Question {
    std::string name;
    unsigned type = 0;
    unsigned typeClass = 0;
};

// The one question of a message, and the position behind it.
std::optional<Question> ReadQuestion(std::string_view message, std::size_t& position) {
    // Bytes 4 and 5 hold the question count; only a message with exactly one question is read.
    if (message.size() < kHeaderSize || Number(message, 4) != 1) {
        return std::nullopt;
    }
    position = kHeaderSize;
    std::optional<std::string> name = ReadDnsName(message, position);
    if (!name || position + 4 > message.size()) {
        return std::nullopt;
    }
    Question question{std::move(*name), Number(message, position), Number(message, position + 2)};
    position += 4;
    return question;
}

}  // namespace

std::string BuildDnsQuery(uint16_t id, std::string_view name, uint16_t type) {
    std::string query(kHeaderSize, '\0');
    // Bytes 0 and 1 hold the id, high byte first; all header counts other than the question count
    // stay zero.
    query[0] = static_cast<char>(id >> 8);
    query[1] = static_cast<char>(id & 0xFF);
    query[2] = 0x01;  // recursion desired
    query[5] = 1;     // one question
    std::size_t start = 0;
    // Each dot-separated part becomes a length byte and its text, so "mail.example.org" gives 4
    // mail 7 example 3 org and the closing 0. Empty parts from doubled or trailing dots are left
    // out, parts longer than 63 bytes are cut, and an empty name gives the root name alone.
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(start, std::min(end - start, kMaxLabel));
        if (!part.empty()) {
            query += static_cast<char>(part.size());
            query.append(part);
        }
        start = end + 1;
    }
    query += '\0';
    query += static_cast<char>(type >> 8);
    query += static_cast<char>(type & 0xFF);
    // Class IN.
    query.append("\x00\x01", 2);
    return query;
}

std::optional<std::string> ReadDnsName(std::string_view message, std::size_t& position) {
    std::string name;
    std::size_t at = position;
    std::optional<std::size_t> after;
    for (int pointers = 0;;) {
        if (at >= message.size()) {
            return std::nullopt;
        }
        const unsigned length = Byte(message, at);
        // A length byte with both top bits set begins a two-byte pointer whose other 14 bits are
        // an offset into the message: C0 0C points to offset 12, just past the header.
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= message.size() || ++pointers > kMaxPointers) {
                return std::nullopt;
            }
            // Only the first pointer sets where the caller resumes, two bytes after that pointer
            // and not after the labels it leads to.
            if (!after) {
                after = at + 2;
            }
            at = ((length & 0x3F) << 8) | Byte(message, at + 1);
            continue;
        }
        if (length == 0) {
            // Labels are joined by dots with no trailing dot, so the root name is empty.
            position = after.value_or(at + 1);
            return name;
        }
        if (at + 1 + length > message.size()) {
            return std::nullopt;
        }
        if (!name.empty()) {
            name += '.';
        }
        name.append(message.substr(at + 1, length));
        at += 1 + length;
    }
}

bool IsAnswerTo(std::string_view reply, std::string_view query) {
    std::size_t position = 0;
    if (reply.size() < kHeaderSize || query.size() < kHeaderSize ||
        reply.substr(0, 2) != query.substr(0, 2) || (Byte(reply, 2) & 0x80) == 0) {
        return false;
    }
    const std::optional<Question> asked = ReadQuestion(query, position);
    // ReadQuestion sets position to the end of the header before it reads, so the query's position
    // does not carry over.
    const std::optional<Question> answered = ReadQuestion(reply, position);
    return asked && answered && SameName(asked->name, answered->name) &&
           asked->type == answered->type && asked->typeClass == answered->typeClass;
}

std::optional<in_addr> ReadAddressAnswer(std::string_view reply) {
    std::size_t position = 0;
    if (!ReadQuestion(reply, position)) {
        return std::nullopt;
    }
    // Bytes 6 and 7 count the answer records; each record is a name, then 10 bytes of type, class,
    // a 4-byte TTL and the data length at offset 8, then its data.
    for (unsigned answers = Number(reply, 6); answers > 0; --answers) {
        if (!ReadDnsName(reply, position) || position + 10 > reply.size()) {
            return std::nullopt;
        }
        const unsigned type = Number(reply, position);
        const unsigned typeClass = Number(reply, position + 2);
        const std::size_t length = Number(reply, position + 8);
        position += 10;
        if (position + length > reply.size()) {
            return std::nullopt;
        }
        // The first record of type A, class IN with 4 data bytes is the answer; any other record,
        // such as an alias, is stepped over by its length.
        if (type == kDnsTypeA && typeClass == kClassIn && length == 4) {
            in_addr address{};
            // The address bytes are copied as they stand, already in the network order that s_addr
            // holds.
            std::memcpy(&address.s_addr, reply.data() + position, 4);
            return address;
        }
        position += length;
    }
    return std::nullopt;
}

}  // namespace rudevudid::delivery
