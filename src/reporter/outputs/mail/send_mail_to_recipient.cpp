/*
 * Runs one SMTP conversation for a report mail and turns every way it can end into true or false.
 * Converse builds a TRurudoClientSMTP, may swap its host lookup, connects, greets with or without
 * AUTH LOGIN, then sends sender, recipient, DATA and the message while passing progress to the
 * caller's callbacks. SendMailToRecipient wraps it so that the client's exceptions become false,
 * most of them with a recorded warning.
 */
#include "reporter/outputs/mail/send_mail_to_recipient.h"

#include <ctime>
#include <exception>

#include "reporter/base/codecs/base64.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/mail/dns_exchange.h"
#include "reporter/outputs/mail/platform/dns_servers.h"
#include "reporter/outputs/mail/platform/local_identity.h"
#include "reporter/outputs/mail/platform/socket_posix.h"
#include "reporter/outputs/mail/smtp_client.h"

namespace rudevudid::delivery {
namespace {

// Either callback of SmtpProgress may be empty, so each call goes through this check.
void Step(const SmtpProgress& progress, int textIndex) {
    if (progress.step) {
        progress.step(textIndex);
    }
}

bool Converse(const SmtpMail& mail, const SmtpProgress& progress) {
    Step(progress, kTextConnecting);
    TRurudoClientSMTP client(mail.host, mail.port, mail.replyTimeoutMs);
    if (mail.directToExchanger && platform::DnsServersNamed()) {
        // The servers that named the exchanger name its address too: the system's resolver
        // was not asked for the one, and must not answer for the other.
        client.HostLookup = [&](const std::string& host, std::string& error) {
            // Captures mail by reference, which holds because the client and its lookup live only
            // within this call.
            std::optional<in_addr> address = ResolveIPv4(host, mail.replyTimeoutMs);
            if (!address) {
                error = platform::HostNotFoundText();
            }
            return address;
        };
    }
    client.Connect();

    const std::string from = FromValue(mail.senderAddress, platform::MailDisplayName());
    const std::string envelope = EnvelopeSender(from);
    const std::string mime = MimeBody(mail.body, mail.attachments);

    Step(progress, kTextConnected);
    const std::string hostName = platform::LocalHostName();
    // Only a configured relay is logged into; a mail exchanger gets plain HELO even when a user or
    // password is set.
    const bool login = !mail.directToExchanger && (!mail.user.empty() || !mail.password.empty());
    bool ok;
    if (!login) {
        // Each && stops at the first false, which comes only from an empty command; a short send
        // or a refused reply raises instead and leaves Converse by exception.
        ok = client.SendCommand("HELO " + hostName, {250}) && client.SendCommand("RSET", {250}) &&
             client.SendCommand("MAIL FROM:<" + envelope + ">", {250});
    } else {
        // The Base64 of an empty user or password is empty, so SendSecretCommand then answers
        // false without sending anything and no warning is recorded.
        ok = client.SendCommand("EHLO " + hostName, {250}) && client.SendCommand("RSET", {250}) &&
             client.SendCommand("AUTH LOGIN", {334}) &&
             client.SendSecretCommand(capture::EncodeBase64(mail.user), {334}) &&
             client.SendSecretCommand(capture::EncodeBase64(mail.password), {235}) &&
             client.SendCommand("MAIL FROM:<" + envelope + ">", {250});
    }

    Step(progress, kTextSending);
    std::string message = MailMessageText(MailDate(std::time(nullptr)), from, mail.subject,
                                          mail.recipient, platform::TickCount(), mime);
    // RCPT TO also accepts 251; ok && keeps RCPT and DATA from going out after an earlier false.
    ok = ok && client.SendCommand("RCPT TO:<" + mail.recipient + ">", {250, 251}) &&
         client.SendCommand("DATA", {354});
    if (ok) {
        if (progress.sent) {
            // The hook is installed only for the message itself, so the progress counts cover the
            // mail text and not the commands before it.
            client.OnSent = [&](TRurudoClientSocket&, std::size_t position, std::size_t total) {
                progress.sent(position - 1, total);
            };
        }
        ok = client.SendCommand(std::move(message), {250});
        client.OnSent = nullptr;
    }
    return ok;
}

}  // namespace

bool SendMailToRecipient(const SmtpMail& mail, const SmtpProgress& progress) {
    try {
        return Converse(mail, progress);
    } catch (const ERurudoSocketAbort&) {
        return false;
    } catch (const std::exception& error) {
        capture::RecordWarning(capture::eeEmailSMTPError, "SMTP", error.what());
        return false;
    }
}

}  // namespace rudevudid::delivery
