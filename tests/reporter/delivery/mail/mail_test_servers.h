#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reporter/support/free_port.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery::testing {

// A program started for one test and ended (SIGTERM, then SIGKILL) when the object goes away,
// also when the test fails. Its standard output is read through Line().
class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The next line of its standard output; nothing when none came within `seconds`.
    std::optional<std::string> Line(int seconds);
    bool Running();

  private:
    pid_t pid = -1;
    int output = -1;
    std::string pending;
};

using rudevudid::testing::FreePort;

// A mail as the test SMTP server's Python email package read it.
struct ReceivedMail {
    struct Attachment {
        std::string name;
        std::string contentType;
        std::string content;
    };
    std::string mailFrom;
    std::vector<std::string> recipients;
    std::string login;
    std::map<std::string, std::string> headers;
    std::string body;
    std::vector<Attachment> attachments;
    std::string raw;  // the message as received
};

// An SMTP server on 127.0.0.1 or another loopback `address` (smtp_test_server.py on Debian's
// aiosmtpd); `mode` is one of the script's modes. With a user, it requires AUTH LOGIN with that
// user and password.
class SmtpTestServer {
  public:
    explicit SmtpTestServer(const std::string& mode = "accept", const std::string& user = {},
                            const std::string& password = {},
                            const std::string& address = "127.0.0.1");

    uint16_t Port() const { return port; }
    // The n-th accepted mail (from 1), waiting up to `seconds` for it.
    std::optional<ReceivedMail> Mail(int index, int seconds = 60) const;
    // How many mails it accepted so far.
    int MailCount() const;

  private:
    rudevudid::testing::TempFolder folder;
    std::optional<ServerProcess> process;
    uint16_t port = 0;
};

// dnsmasq on 127.0.0.1 and a free port, answering from its options only: "mail.test" has the
// mail exchanger "localhost" (127.0.0.1), "nomx.test" an address but no MX, and every other
// name under ".test" does not exist.
class DnsTestServer {
  public:
    DnsTestServer();

    uint16_t Port() const { return port; }
    // The value of RUDEVUDID_DNS_SERVERS that points at it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

  private:
    rudevudid::testing::TempFolder folder;
    std::optional<ServerProcess> process;
    uint16_t port = 0;
};

// A hostile DNS server on 127.0.0.1 (dns_test_server.py). "forge-then-answer": every query
// gets forged answers first, naming the exchanger "evil.test" or the address 127.0.0.66, then
// the true one from `mx` and `a` (name to exchange, name to dotted address; other names do not
// exist). "garbage": it only floods the asker with forgeries and random datagrams.
class HostileDnsServer {
  public:
    struct Query {
        uint16_t id = 0;
        uint16_t sourcePort = 0;
        std::string name;
        int type = 0;
    };

    explicit HostileDnsServer(const std::string& mode,
                              const std::map<std::string, std::string>& mx = {},
                              const std::map<std::string, std::string>& a = {});

    // The value of RUDEVUDID_DNS_SERVERS that points at it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    // The queries it got, waiting up to `seconds` until there are at least `count`.
    const std::vector<Query>& Queries(std::size_t count, int seconds = 30);

  private:
    std::optional<ServerProcess> process;
    uint16_t port = 0;
    std::vector<Query> queries;
};

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name;
    std::optional<std::string> old;
};

}  // namespace rudevudid::delivery::testing
