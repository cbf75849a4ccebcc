/*
 * Implements the SMTP command-and-reply steps on top of the socket client, with Exchange shared by
 * the plain and the secret sender.
 */
#include "reporter/outputs/mail/smtp_client.h"

#include <algorithm>

namespace rudevudid::delivery {

void TRurudoClientSMTP::Connect() {
    TRurudoClientSocket::Connect();
    if (!CheckReply({220})) {
        Fail(Log());
    }
}

bool TRurudoClientSMTP::CheckReply(std::initializer_list<int> codes) {
    const std::string reply = WaitDataOrFail();
    std::size_t digits = 0;
    long code = 0;
    // At most nine digits are read, so the code always fits a long: "250-ok" gives 250, "5x" gives
    // 5, and a reply that starts with a letter has no digits and is refused.
    while (digits < reply.size() && digits < 9 && reply[digits] >= '0' && reply[digits] <= '9') {
        code = code * 10 + (reply[digits] - '0');
        ++digits;
    }
    return digits > 0 && std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool TRurudoClientSMTP::SendCommand(std::string command, std::initializer_list<int> codes) {
    return Exchange(std::move(command), false, codes);
}

bool TRurudoClientSMTP::SendSecretCommand(std::string command, std::initializer_list<int> codes) {
    return Exchange(std::move(command), true, codes);
}

bool TRurudoClientSMTP::Exchange(std::string command, bool secret,
                                 std::initializer_list<int> codes) {
    if (command.empty()) {
        return false;
    }
    if (!command.ends_with("\r\n")) {
        command += "\r\n";
    }
    // A partial send counts as failure; only a line sent whole is logged, a secret one as kMask,
    // before its reply is read.
    const bool whole = SendText(command) == static_cast<long>(command.size());
    if (whole) {
        AppendToLog(secret ? std::string(kMask) + "\r\n" : command);
        if (CheckReply(codes)) {
            return true;
        }
    }
    // Fail raises with the log as its message.
    Fail(Log());
}

}  // namespace rudevudid::delivery
