/*
 * Finds the mail host for an address's domain by asking DNS servers for its MX record through the
 * mail client socket. ResolveMX builds the query once with BuildMxQuery, then tries each server
 * from the platform list three times with growing timeouts, and hands each non-empty reply to
 * ReadMxReply. ReadMxReply skips the question, reads the first answer's data length and decodes
 * the exchange name with ReadName, which follows compression pointers. An empty result means no
 * usable answer and moves on to the next attempt; when every server fails, it throws.
 */
#include "reporter/delivery/mail/mx_resolver.h"

#include <optional>

#include "reporter/delivery/mail/client_socket.h"
#include "reporter/delivery/mail/platform/dns_servers.h"

namespace rudevudid::delivery {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxLabel = 63;
// More pointers than a reply of 64 KiB could need means they run in a circle.
constexpr int kMaxPointers = 128;

// Reads a byte as unsigned, so lengths and offsets above 127 don't turn negative through a signed
// char.
unsigned Byte(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Reads the name at `position` and leaves `position` behind it: behind the first pointer met,
// or behind the terminating zero. Nothing when the name runs out of the reply.
std::optional<std::string> ReadName(std::string_view reply, std::size_t& position) {
    std::string name;
    std::size_t at = position;
    std::optional<std::size_t> after;
    for (int pointers = 0;;) {
        if (at >= reply.size()) {
            return std::nullopt;
        }
        const unsigned length = Byte(reply, at);
        // The top two bits set mark a pointer: a 14-bit offset made from the other six bits and
        // the next byte.
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= reply.size() || ++pointers > kMaxPointers) {
                return std::nullopt;
            }
            // Only the first pointer decides where the caller resumes; later hops lie inside the
            // pointed-to name.
            if (!after) {
                after = at + 2;
            }
            at = ((length & 0x3F) << 8) | Byte(reply, at + 1);
            continue;
        }
        if (length == 0) {
            position = after.value_or(at + 1);
            return name;
        }
        if (at + 1 + length > reply.size()) {
            return std::nullopt;
        }
        if (!name.empty()) {
            name += '.';
        }
        name.append(reply.substr(at + 1, length));
        at += 1 + length;
    }
}

}  // namespace

std::string BuildMxQuery(std::string_view domain) {
    std::string query("\x41\x41\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", kHeaderSize);
    std::size_t start = 0;
    while (start <= domain.size()) {
        std::size_t end = domain.find('.', start);
        if (end == std::string_view::npos) {
            end = domain.size();
        }
        // Empty parts from leading, doubled or trailing dots are skipped, and longer parts are cut
        // to 63 bytes, so "mx.example." gives labels of 2 and 7.
        const std::string_view part = domain.substr(start, std::min(end - start, kMaxLabel));
        if (!part.empty()) {
            query += static_cast<char>(part.size());
            query.append(part);
        }
        start = end + 1;
    }
    query.append("\x00\x00\x0F\x00\x01", 5);
    return query;
}

std::string ReadMxReply(std::string_view reply) {
    // Bytes 6 and 7 of the header hold the answer count, and zero answers means there is no
    // record.
    if (reply.size() < kHeaderSize || (Byte(reply, 6) << 8 | Byte(reply, 7)) == 0) {
        return "";
    }
    std::size_t position = kHeaderSize;
    if (!ReadName(reply, position)) {
        return "";
    }
    // Question type and class, then the answer's owner name as a pointer; then its type, class,
    // time-to-live and data length.
    position += 6;
    if (position + 10 > reply.size()) {
        return "";
    }
    const std::size_t dataLength = Byte(reply, position + 8) << 8 | Byte(reply, position + 9);
    position += 10;
    // The name is read from the reply cut at the record's end, so a label or pointer reaching past
    // it fails.
    const std::size_t dataEnd = std::min(reply.size(), position + dataLength);
    position += 2;  // the preference: the first answer decides
    if (position >= dataEnd) {
        return "";
    }
    return ReadName(reply.substr(0, dataEnd), position).value_or("");
}

std::string ResolveMX(const std::string& address, uint32_t timeoutMs) {
    // For 3000 ms the three attempts wait 1050, 1150 and 1250 ms.
    const uint32_t base = (timeoutMs + 150) / 3;
    const std::size_t at = address.find('@');
    // Without an '@' the whole string is taken as the domain.
    const std::string domain = at == std::string::npos ? address : address.substr(at + 1);
    const std::string query = BuildMxQuery(domain);
    for (const platform::DnsServer& server : platform::DnsServers()) {
        for (uint32_t attempt = 0; attempt < 3; ++attempt) {
            TRurudoClientSocket socket(server.host, server.port, false, base + 100 * attempt);
            socket.Connect();
            // Only a query sent whole is worth waiting on; otherwise the next attempt opens a new
            // socket.
            if (socket.SendText(query) == static_cast<long>(query.size())) {
                const std::string reply = socket.WaitData();
                if (!reply.empty()) {
                    std::string host = ReadMxReply(reply);
                    if (!host.empty()) {
                        return host;
                    }
                }
            }
        }
    }
    throw ERurudoSocketError("Cannot resolve the \"" + domain + "\" MX record.");
}

}  // namespace rudevudid::delivery
