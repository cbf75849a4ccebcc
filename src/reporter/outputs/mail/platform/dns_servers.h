#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rudevudid::delivery::platform {

// The variable that names the DNS servers to ask instead of the system's: a list of IPv4
// addresses, each optionally followed by ":" and a port, separated by "," or blanks
// ("127.0.0.1:5353"). When it is set and not empty, only these servers are asked.
inline constexpr const char* kDnsServersVariable = "RUDEVUDID_DNS_SERVERS";

// The server asked last when the system names none that answers.
inline constexpr const char* kLastResortDnsServer = "1.1.1.1";

struct DnsServer {
    std::string host;
    uint16_t port = 53;
};

// Whether RUDEVUDID_DNS_SERVERS names the servers: then every name of a direct delivery, the
// mail exchanger's own address too, is asked of them, never of the system's resolver.
bool DnsServersNamed();

// The DNS servers to ask for mail exchangers, in order: those of RUDEVUDID_DNS_SERVERS when it
// is set; otherwise the IPv4 "nameserver" lines of /etc/resolv.conf (0.0.0.0 left out) followed
// by kLastResortDnsServer.
std::vector<DnsServer> DnsServers();

// The same from given texts: the variable's value (empty: unset) and resolv.conf's content.
std::vector<DnsServer> DnsServersFrom(const std::string& variable, const std::string& resolvConf);

}  // namespace rudevudid::delivery::platform
