/*
 * Hands a report to the desktop's mail programs by running xdg-email or xdg-open through
 * RunAndWait, and turns their outcome into true or a recorded warning. SendByMailClient builds the
 * xdg-email argument list: it copies the attachments first through HandOverCopies and splits the
 * recipients with SplitRecipients. SendByMailto instead packs everything into one mailto address
 * built by MailtoAddress, whose percent-encoding is capped by kMaxMailtoLength. Both block until
 * the child program ends.
 */
#include "reporter/outputs/mail/mail_client.h"

#include <stdlib.h>

#include <filesystem>

#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/mail/platform/process_spawn.h"
#include "reporter/outputs/mail/platform/socket_posix.h"

namespace rudevudid::delivery {
namespace {

namespace fs = std::filesystem;

// One program argument may hold at most 128 KiB on Linux; the rest of the address must fit.
constexpr std::size_t kMaxMailtoLength = 120 * 1024;

// Returns a view into `text` without leading and trailing blanks, tabs, CR and LF; text made only
// of these gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Appends `text` percent-encoded to `out` while `out` stays within `limit` bytes in total,
// counting what `out` already holds. Each byte is checked with its encoded width (1 or 3) before
// it is written, so output stops at the first byte that no longer fits and an escape is never cut.
// For example, a blank needs 3 bytes and is dropped when only 2 are left.
void AppendEncoded(std::string& out, std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte >= 128;
        if (out.size() + (kept ? 1 : 3) > limit) {
            return;
        }
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
}

// Copies of the attachments under their attachment names, in a new folder of the temporary
// folder; a file that does not exist or cannot be copied is left out.
std::vector<std::string> HandOverCopies(const std::vector<MailAttachment>& attachments) {
    std::vector<std::string> copies;
    std::error_code error;
    std::string folder;
    for (const MailAttachment& attachment : attachments) {
        if (!fs::is_regular_file(attachment.path, error)) {
            continue;
        }
        // The folder is made only when a first existing attachment turns up, so no empty folder is
        // left when none exists; if mkdtemp fails, nothing is handed over.
        if (folder.empty()) {
            std::string pattern = (fs::temp_directory_path(error) / "rudevudid-mail-XXXXXX");
            if (::mkdtemp(pattern.data()) == nullptr) {
                return copies;
            }
            folder = pattern;
        }
        // Only the last component of the attachment name is kept; with overwrite_existing, a later
        // attachment of the same name replaces the earlier copy.
        const fs::path copy = fs::path(folder) / fs::path(attachment.name).filename();
        if (fs::copy_file(attachment.path, copy, fs::copy_options::overwrite_existing, error)) {
            copies.push_back(copy);
        }
    }
    return copies;
}

}  // namespace

std::vector<std::string> SplitRecipients(std::string_view recipients) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // The `<=` lets the piece after the last separator be read. For example, "a; b," gives "a" and
    // "b", and the empty piece after the comma is dropped; an empty list gives no items.
    while (start <= recipients.size()) {
        std::size_t end = recipients.find_first_of(",;", start);
        if (end == std::string_view::npos) {
            end = recipients.size();
        }
        const std::string_view item = Trimmed(recipients.substr(start, end - start));
        if (!item.empty()) {
            items.emplace_back(item);
        }
        start = end + 1;
    }
    return items;
}

bool SendByMailClient(std::string_view recipients, std::string_view subject, std::string_view body,
                      const std::vector<MailAttachment>& attachments) {
    std::vector<std::string> arguments = {"xdg-email", "--utf8"};
    // xdg-email refuses an empty value of these options.
    const std::string cleanSubject = CleanControlRuns(subject);
    if (!cleanSubject.empty()) {
        arguments.insert(arguments.end(), {"--subject", cleanSubject});
    }
    if (!body.empty()) {
        arguments.insert(arguments.end(), {"--body", std::string(body)});
    }
    // The options all come before the recipients, which go last as plain arguments.
    for (const std::string& copy : HandOverCopies(attachments)) {
        arguments.insert(arguments.end(), {"--attach", copy});
    }
    for (const std::string& recipient : SplitRecipients(recipients)) {
        arguments.push_back(recipient);
    }
    const platform::ProcessOutcome outcome = platform::RunAndWait(arguments);
    // startError is set both when xdg-email could not be started and when waiting for it failed.
    if (outcome.startError != 0) {
        capture::RecordWarning(capture::eeEmailMAPIError, "MAPI", "Cannot open the MAPI dll.");
        return false;
    }
    if (outcome.exitCode != 0) {
        capture::RecordWarning(capture::eeEmailMAPIError, "MAPI", "Cannot send the MAPI message.");
        return false;
    }
    return true;
}

std::string MailtoAddress(std::string_view recipients, std::string_view subject,
                          std::string_view text) {
    // The recipients go in unencoded. The subject and the text are encoded against the same total
    // limit, so a long subject leaves less room for the text.
    std::string address = "mailto:" + std::string(recipients) + "?Subject=";
    AppendEncoded(address, subject, kMaxMailtoLength);
    address += "&Body=";
    AppendEncoded(address, text, kMaxMailtoLength);
    return address;
}

bool SendByMailto(std::string_view recipients, std::string_view subject, std::string_view text) {
    const platform::ProcessOutcome outcome =
        platform::RunAndWait({"xdg-open", MailtoAddress(recipients, subject, text)});
    if (outcome.startError != 0) {
        capture::RecordWarning(capture::eeEmailShellError, "Shell",
                               platform::SystemErrorText(outcome.startError));
        return false;
    }
    // xdg-open tells by its exit status whether a handler took the address; a mail that never
    // reached a mail client must not count as sent.
    if (outcome.exitCode != 0) {
        capture::RecordWarning(capture::eeEmailShellError, "Shell",
                               "xdg-open could not open the mail address (exit code " +
                                   std::to_string(outcome.exitCode) + ").");
        return false;
    }
    return true;
}

}  // namespace rudevudid::delivery
