#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reporter/config/options/text_names.h"
#include "reporter/outputs/mail/mail_message.h"

namespace rudevudid::delivery {

// How long a mail server may take for each reply.
inline constexpr uint32_t kSmtpReplyTimeoutMs = 30000;

// CustomTexts shown while a mail goes out.
using capture::kTextConnected;
using capture::kTextConnecting;
using capture::kTextSending;

// One report mail for one recipient.
struct SmtpMail {
    // The host is the recipient's mail exchanger: no login, and with RUDEVUDID_DNS_SERVERS set
    // its address is asked of those servers.
    bool directToExchanger = false;
    std::string senderAddress;  // SenderAddress
    std::string host;
    uint16_t port = 25;
    std::string user;  // with user or password set, EHLO and AUTH LOGIN
    std::string password;
    std::string recipient;
    std::string subject;
    std::string body;  // the message body, environment variables already expanded
    std::vector<MailAttachment> attachments;
    uint32_t replyTimeoutMs = kSmtpReplyTimeoutMs;
};

// What the conversation tells about its progress; either may be empty.
struct SmtpProgress {
    std::function<void(int textIndex)> step;                        // the texts above
    std::function<void(std::size_t sent, std::size_t total)> sent;  // while the message goes
};

// Delivers `mail` to its recipient over SMTP: connect (greeting 220), HELO or EHLO with
// AUTH LOGIN, RSET, MAIL FROM, RCPT TO, DATA and the message; no QUIT. Answers true when the
// server accepted the message. A failure of any step records the last warning
// (eeEmailSMTPError, "[SMTP] " and the error's text, which holds the conversation with the
// log-in lines masked) and answers false; a host name without an address fails before any
// connection; an empty login line stops the conversation with false and no warning. Blocks the
// calling thread; every wait is bounded by replyTimeoutMs. Never throws.
bool SendMailToRecipient(const SmtpMail& mail, const SmtpProgress& progress = {});

}  // namespace rudevudid::delivery
