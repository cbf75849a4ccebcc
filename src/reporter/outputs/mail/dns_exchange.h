#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// Asks each DNS server (DnsServers) in turn, three attempts each, for `name` of `type`, until
// `take` accepts an answer; answers whether it did. An attempt has (timeoutMs + 150) / 3 plus
// 100 ms per earlier attempt, for the whole attempt: datagrams that keep arriving do not
// lengthen it. Each attempt asks from a new socket on a random port, under a random
// transaction id; a datagram that is not the answer to that query (another id, another
// question, garbage) is ignored and the wait goes on. An answer that `take` refuses ends the
// attempt. A socket error of an attempt (a server that refuses the datagram) raises
// ERurudoSocketError at once.
bool AskDnsServers(std::string_view name, uint16_t type, uint32_t timeoutMs,
                   const std::function<bool(std::string_view answer)>& take);

// The IPv4 address of `host` as the DNS servers answer an A query for it, asked as
// AskDnsServers asks; a dotted address is its own answer. Nothing when no server names one.
std::optional<in_addr> ResolveIPv4(const std::string& host, uint32_t timeoutMs);

}  // namespace rudevudid::delivery
