/*
 * Queries DNS servers over UDP through TRurudoClientSocket, keeping only replies that match the
 * query's id and question, and resolves IPv4 addresses on top of that.
 */
#include "reporter/outputs/mail/dns_exchange.h"

#include <arpa/inet.h>

#include <chrono>

#include "reporter/outputs/mail/client_socket.h"
#include "reporter/outputs/mail/dns_message.h"
#include "reporter/outputs/mail/platform/dns_servers.h"
#include "reporter/outputs/mail/platform/random_numbers.h"

namespace rudevudid::delivery {

bool AskDnsServers(std::string_view name, uint16_t type, uint32_t timeoutMs,
                   const std::function<bool(std::string_view answer)>& take) {
    // With timeoutMs 3000, the attempts get 1050, 1150 and 1250 ms, which is 3450 ms for each
    // server.
    const uint32_t base = (timeoutMs + 150) / 3;
    for (const platform::DnsServer& server : platform::DnsServers()) {
        for (uint32_t attempt = 0; attempt < 3; ++attempt) {
            const uint32_t attemptMs = base + 100 * attempt;
            // The deadline is set before connecting, so the time spent connecting counts against
            // the attempt.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(attemptMs);
            TRurudoClientSocket socket(server.host, server.port, false, attemptMs);
            socket.Connect();
            const std::string query =
                BuildDnsQuery(static_cast<uint16_t>(platform::RandomNumber()), name, type);
            // A query sent short is useless, so the next attempt tries again.
            if (socket.SendText(query) != static_cast<long>(query.size())) {
                continue;
            }
            // WaitDatagram answers empty once the deadline passes, which ends the attempt;
            // datagrams that do not match are skipped.
            for (std::string reply; !(reply = socket.WaitDatagram(deadline)).empty();) {
                if (IsAnswerTo(reply, query)) {
                    if (take(reply)) {
                        return true;
                    }
                    break;
                }
            }
        }
    }
    return false;
}

std::optional<in_addr> ResolveIPv4(const std::string& host, uint32_t timeoutMs) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        return address;
    }
    std::optional<in_addr> found;
    // The callback refuses an answer without an A record, so the next attempt or the next server
    // is asked.
    AskDnsServers(host, kDnsTypeA, timeoutMs, [&](std::string_view answer) {
        found = ReadAddressAnswer(answer);
        return found.has_value();
    });
    return found;
}

}  // namespace rudevudid::delivery
