#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// The mail exchanger named by the first answer of a reply to an MX query, or empty when the
// reply holds no answer or is too short for one. The first answer is read as an MX record
// whatever its type, its owner name taken to be a two-byte pointer. Nothing outside the reply
// is read.
std::string ReadMxReply(std::string_view reply);

// The host name of the mail exchanger of the domain of `address` (the text after its first
// "@", the whole text without one), asked of the DNS servers as AskDnsServers asks. Raises
// ERurudoSocketError "Cannot resolve the "<domain>" MX record." when no server names one; a
// socket error of an attempt (a server that refuses the datagram) raises at once.
std::string ResolveMX(const std::string& address, uint32_t timeoutMs);

}  // namespace rudevudid::delivery
