#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// The DNS query for the MX record of `domain`: identifier 0x4141, recursion desired, one
// question of type MX, class IN. Empty parts of the name (a trailing dot) are left out and a
// part longer than a label may be is cut to 63 characters.
std::string BuildMxQuery(std::string_view domain);

// The mail exchanger named by the first answer of a reply to BuildMxQuery, or empty when the
// reply holds no answer or is too short for one. The first answer is read as an MX record
// whatever its type, its owner name taken to be a two-byte pointer. Names may point backwards
// and forwards; nothing outside the reply is read and a loop of pointers ends the name.
std::string ReadMxReply(std::string_view reply);

// The host name of the mail exchanger of the domain of `address` (the text after its first
// "@", the whole text without one), asked of each DNS server (DnsServers) in turn, three times
// each, with attempt time-outs of (timeoutMs + 150) / 3 plus 100 ms per further attempt.
// Raises ERurudoSocketError "Cannot resolve the "<domain>" MX record." when no server names
// one; a socket error of an attempt (a server that refuses the datagram) raises at once.
std::string ResolveMX(const std::string& address, uint32_t timeoutMs);

}  // namespace rudevudid::delivery
