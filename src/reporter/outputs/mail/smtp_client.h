#pragma once

#include <initializer_list>
#include <string>

#include "reporter/outputs/mail/client_socket.h"

namespace rudevudid::delivery {

// The SMTP side of the socket client: a conversation of commands, each answered by one reply
// (everything that arrives before the line stays quiet, so a multi-line reply counts by its
// first code).
class TRurudoClientSMTP : public TRurudoClientSocket {
  public:
    TRurudoClientSMTP(std::string host, uint16_t port, uint32_t timeoutMs)
        : TRurudoClientSocket(std::move(host), port, true, timeoutMs) {}

    // Connects and reads the greeting; a greeting other than 220 raises with the log.
    void Connect() override;
    // Reads one reply (raising "Socket timeout." when none comes) and answers whether its code,
    // the decimal digits it starts with, is one of `codes`. A reply without digits is refused.
    bool CheckReply(std::initializer_list<int> codes);
    // Sends `command` (CR LF appended unless it ends so) and checks its reply. An empty command
    // answers false without sending; a command not sent whole or a refused reply raises with the
    // log as the message.
    bool SendCommand(std::string command, std::initializer_list<int> codes);
    // SendCommand for a line that must never be shown (a log-in line, whose Base64 anyone can
    // read back): the log, and so every message made from it, holds kMask in its place.
    bool SendSecretCommand(std::string command, std::initializer_list<int> codes);

    // What the log shows in place of a secret line.
    static constexpr const char* kMask = "********";

  private:
    bool Exchange(std::string command, bool secret, std::initializer_list<int> codes);
};

}  // namespace rudevudid::delivery
