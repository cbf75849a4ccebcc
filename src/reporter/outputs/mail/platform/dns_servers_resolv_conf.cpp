/*
 * Works out which IPv4 DNS servers to ask: those named by the RUDEVUDID_DNS_SERVERS variable, or
 * else those of /etc/resolv.conf followed by a fixed last resort. DnsServers reads the environment
 * and the file and hands both texts to DnsServersFrom, which does all the parsing; the parsing can
 * therefore run on given texts.
 */
#include <arpa/inet.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "reporter/outputs/mail/platform/dns_servers.h"

namespace rudevudid::delivery::platform {
namespace {

bool IsIPv4(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace

std::vector<DnsServer> DnsServersFrom(const std::string& variable, const std::string& resolvConf) {
    std::vector<DnsServer> servers;
    if (!variable.empty()) {
        std::string list = variable;
        for (char& c : list) {
            if (c == ',') {
                c = ' ';
            }
        }
        std::istringstream items(list);
        for (std::string item; items >> item;) {
            DnsServer server;
            const std::size_t colon = item.find(':');
            server.host = item.substr(0, colon);
            if (colon != std::string::npos) {
                const long port = std::strtol(item.c_str() + colon + 1, nullptr, 10);
                if (port <= 0 || port > 65535) {
                    continue;
                }
                server.port = static_cast<uint16_t>(port);
            }
            if (IsIPv4(server.host)) {
                servers.push_back(server);
            }
        }
        // When the variable is set, only its servers are returned, without the last resort; when
        // no item is valid, the list is empty.
        return servers;
    }
    std::istringstream lines(resolvConf);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword;
        std::string address;
        // Only IPv4 servers: the query goes out on an IPv4 socket.
        if (words >> keyword >> address && keyword == "nameserver" && address != "0.0.0.0" &&
            IsIPv4(address)) {
            servers.push_back({address, 53});
        }
    }
    servers.push_back({kLastResortDnsServer, 53});
    return servers;
}

bool DnsServersNamed() {
    const char* variable = std::getenv(kDnsServersVariable);
    return variable != nullptr && *variable != '\0';
}

std::vector<DnsServer> DnsServers() {
    const char* variable = std::getenv(kDnsServersVariable);
    std::ostringstream content;
    if (variable == nullptr || *variable == '\0') {
        // resolv.conf is read only when the variable is unset or empty. A file that cannot be
        // opened gives no lines, which leaves just the last resort.
        content << std::ifstream("/etc/resolv.conf").rdbuf();
    }
    return DnsServersFrom(variable != nullptr ? variable : "", content.str());
}

}  // namespace rudevudid::delivery::platform
