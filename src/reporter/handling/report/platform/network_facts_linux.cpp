// The network adapters: first IPv4 address, mask and gateway of each, the DNS servers and
// whether a DHCP client holds a lease for it.

#include <arpa/inet.h>
#include <glob.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "reporter/handling/report/system_facts.h"

namespace rudevudid::capture {
namespace {

// One IPv4 adapter; a field stays empty where nothing was found for it.
struct Adapter {
    std::string name, address, mask, gateway;
    bool dhcp = false;
};

std::string Ipv4Text(const sockaddr* address) {
    char text[INET_ADDRSTRLEN] = "";
    // A null or non-IPv4 address gives an empty string.
    if (address != nullptr && address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    }
    return text;
}

// The default route's gateway of `name` from /proc/net/route (addresses in hex, network order).
std::string Gateway(const std::string& name) {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the column captions
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway;
        if (fields >> interface >> destination >> gateway && interface == name &&
            destination == "00000000") {
            in_addr address{};
            address.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
            char text[INET_ADDRSTRLEN] = "";
            ::inet_ntop(AF_INET, &address, text, sizeof text);
            return text;
        }
    }
    return {};
}

bool AnyFile(const std::string& pattern) {
    glob_t found{};
    // GLOB_NOSORT skips sorting, since only whether anything matched counts; glob returns 0 only
    // when at least one path matched.
    const bool any = ::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0;
    ::globfree(&found);
    return any;
}

// Whether one of the usual DHCP clients keeps a lease for the adapter.
bool HasDhcpLease(const std::string& name) {
    // systemd-networkd names lease files by interface index; if_nametoindex gives 0 for an unknown
    // name.
    const std::string index = std::to_string(::if_nametoindex(name.c_str()));
    return AnyFile("/run/systemd/netif/leases/" + index) ||
           AnyFile("/var/lib/dhcp/dhclient*" + name + "*.lease*") ||
           AnyFile("/var/lib/NetworkManager/*" + name + "*.lease") ||
           AnyFile("/var/lib/dhcpcd/*" + name + "*.lease");
}

std::vector<std::string> DnsServers() {
    std::vector<std::string> servers;
    std::ifstream resolv("/etc/resolv.conf");
    for (std::string line; std::getline(resolv, line);) {
        std::istringstream fields(line);
        std::string keyword, server;
        // Only the first word after nameserver is taken; lines with other keywords, comments
        // included, are skipped.
        if (fields >> keyword >> server && keyword == "nameserver") {
            servers.push_back(server);
        }
    }
    return servers;
}

void Append(std::string& joined, const std::string& value) {
    joined.append(value).append(" - ");
}

void RemoveLastSeparator(std::string& joined) {
    if (joined.ends_with(" - ")) {
        joined.resize(joined.size() - 3);
    }
}

}  // namespace

void GatherNetworkFacts(GeneralFacts& facts) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return;
    }
    std::vector<Adapter> adapters;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        bool known = false;
        for (const Adapter& adapter : adapters) {
            // getifaddrs may list several IPv4 addresses for one interface; only the first is
            // kept, since known turns true once any earlier adapter has that name.
            known = known || adapter.name == entry->ifa_name;
        }
        if (!known) {
            adapters.push_back({entry->ifa_name, Ipv4Text(entry->ifa_addr),
                                Ipv4Text(entry->ifa_netmask), Gateway(entry->ifa_name),
                                HasDhcpLease(entry->ifa_name)});
        }
    }
    ::freeifaddrs(list);
    const std::vector<std::string> dns = DnsServers();
    for (const Adapter& adapter : adapters) {
        // Every field is appended per adapter in the same order, so the nth part of each joined
        // text belongs to the same adapter.
        Append(facts.ipAddress, adapter.address);
        Append(facts.submask, adapter.mask);
        Append(facts.gateway, adapter.gateway);
        Append(facts.dns1, dns.empty() ? "" : dns[0]);
        Append(facts.dns2, dns.size() > 1 ? dns[1] : dns.empty() ? "" : "000.000.000.000");
        // The state text carries its own separator.
        facts.dhcp.append(adapter.dhcp ? "ON              - " : "OFF             - ").append(" - ");
    }
    for (std::string* value : {&facts.ipAddress, &facts.submask, &facts.gateway, &facts.dns1,
                               &facts.dns2, &facts.dhcp}) {
        RemoveLastSeparator(*value);
    }
}

}  // namespace rudevudid::capture
