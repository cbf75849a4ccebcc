/*
 * Finds the mail exchanger of a recipient's domain: ResolveMX hands an MX query to AskDnsServers
 * and reads each reply with ReadMxReply until one names a host.
 */
#include "reporter/outputs/mail/mx_resolver.h"

#include <algorithm>

#include "reporter/outputs/mail/client_socket.h"
#include "reporter/outputs/mail/dns_exchange.h"
#include "reporter/outputs/mail/dns_message.h"

namespace rudevudid::delivery {
namespace {

constexpr std::size_t kHeaderSize = 12;

unsigned Byte(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

}  // namespace

std::string ReadMxReply(std::string_view reply) {
    // Bytes 6 and 7 of the header hold the answer count; a reply with zero answers gives an empty
    // result.
    if (reply.size() < kHeaderSize || (Byte(reply, 6) << 8 | Byte(reply, 7)) == 0) {
        return "";
    }
    std::size_t position = kHeaderSize;
    if (!ReadDnsName(reply, position)) {
        return "";
    }
    // Question type and class, then the answer's owner name as a pointer; then its type, class,
    // time-to-live and data length.
    position += 6;
    // The 10 bytes are type, class, time-to-live and data length; the length sits at offsets 8 and
    // 9.
    if (position + 10 > reply.size()) {
        return "";
    }
    const std::size_t dataLength = Byte(reply, position + 8) << 8 | Byte(reply, position + 9);
    position += 10;
    // The data end is clipped to the reply. The exchanger's name is read from a view cut at that
    // end, so nothing behind the record's data is read.
    const std::size_t dataEnd = std::min(reply.size(), position + dataLength);
    position += 2;  // the preference: the first answer decides
    if (position >= dataEnd) {
        return "";
    }
    return ReadDnsName(reply.substr(0, dataEnd), position).value_or("");
}

std::string ResolveMX(const std::string& address, uint32_t timeoutMs) {
    const std::size_t at = address.find('@');
    const std::string domain = at == std::string::npos ? address : address.substr(at + 1);
    std::string host;
    // The lambda keeps the host read from the latest reply and answers whether that host is not
    // empty.
    AskDnsServers(domain, kDnsTypeMx, timeoutMs, [&](std::string_view answer) {
        host = ReadMxReply(answer);
        return !host.empty();
    });
    if (host.empty()) {
        throw ERurudoSocketError("Cannot resolve the \"" + domain + "\" MX record.");
    }
    return host;
}

}  // namespace rudevudid::delivery
