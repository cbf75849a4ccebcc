/*
 * Builds the text of a report mail for SMTP: the header values (From, envelope sender, Date,
 * control-cleaned text), a multipart MIME body with base64 attachments, and the DATA payload with
 * dot stuffing and end mark. MimeBody normalises bodyText with WithCrLf and reads each attachment
 * from disk. MailMessageText then splits that body at CR LF to stuff dots, so it relies on the CR
 * LF line ends that MimeBody produces. kMailBoundary ties the Content-Type header to the part
 * separators.
 */
#include "reporter/outputs/mail/mail_message.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "reporter/base/codecs/base64.h"

namespace rudevudid::delivery {
namespace {

constexpr std::size_t kBase64LineLength = 80;

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 32;
}

// Line ends made CR LF: SMTP knows no other, and a lone LF would hide a dot line from the
// transparency rule of the receiving server.
std::string WithCrLf(std::string_view text) {
    // A lone CR, a CR LF pair and a lone LF each become one CR LF; for example, "a\rb\nc\r\n"
    // gives "a\r\nb\r\nc\r\n". The reserve guesses one added byte per 16 characters.
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (text[i] == '\n') {
            result += "\r\n";
        } else {
            result += text[i];
        }
    }
    return result;
}

// Reads the whole file in binary. It answers false when the file cannot be opened or a read error
// occurred; an empty file counts as read.
bool ReadFile(const std::string& path, std::string& content) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Compares the last four characters case-insensitively, so "shot.Png" counts; a name shorter than
// four characters never does.
bool IsPng(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return extension == ".PNG";
}

// Cuts the base64 text into lines of kBase64LineLength characters and follows each full line with
// CR LF. A last, shorter line gets none and leaves its line end to the caller. For example, 200
// encoded characters give two lines of 80 with CR LF and one of 40 without.
void AppendBase64Lines(std::string& out, std::string_view bytes) {
    const std::string encoded = capture::EncodeBase64(bytes);
    for (std::size_t at = 0; at < encoded.size(); at += kBase64LineLength) {
        const std::size_t length = std::min(kBase64LineLength, encoded.size() - at);
        out.append(encoded, at, length);
        if (length == kBase64LineLength) {
            out += "\r\n";
        }
    }
}

}  // namespace

// A control byte that starts the text or follows a non-control byte becomes one blank, and the
// rest of its run is dropped; bytes from 128 up are kept. For example, "a\r\n\tb" gives "a b".
std::string CleanControlRuns(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsControl(text[i])) {
            result += text[i];
        } else if (i == 0 || !IsControl(text[i - 1])) {
            result += ' ';
        }
    }
    return result;
}

std::string FromValue(std::string_view senderAddress, std::string_view displayName) {
    // A quote or "<" marks a value already written in display form, so it is only cleaned and not
    // wrapped again.
    if (senderAddress.find_first_of("\"<") != std::string_view::npos) {
        return CleanControlRuns(senderAddress);
    }
    return "\"" + std::string(displayName) + "\" <" + CleanControlRuns(senderAddress) + ">";
}

// Looks for the quote, blank and "<" that FromValue writes, and takes what lies between them and
// the last character, which is taken to be ">". For example, "\"Ann\" <a@b>" gives "a@b". A value
// without that sequence is returned whole, and "\" <>" gives an empty string.
std::string EnvelopeSender(std::string_view fromValue) {
    const std::size_t p = fromValue.find("\" <");
    if (p == std::string_view::npos) {
        return std::string(fromValue);
    }
    const std::size_t first = p + 3;
    const std::size_t last = fromValue.size() - 1;
    return first < last ? std::string(fromValue.substr(first, last - first)) : std::string();
}

std::string MailDate(std::time_t moment) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    ::localtime_r(&moment, &local);
    // tm_gmtoff is the zone's offset east of UTC in seconds. Only whole hours are written: 3600
    // gives "+0100" and -18000 gives "-0500".
    const long offset = local.tm_gmtoff;
    char zone[24];
    std::snprintf(zone, sizeof zone, "%c%02ld00", offset < 0 ? '-' : '+',
                  (offset < 0 ? -offset : offset) / 3600);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %s", kDays[local.tm_wday],
                  local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, zone);
    return text;
}

std::string MimeBody(std::string_view bodyText, const std::vector<MailAttachment>& attachments) {
    const std::string boundary = kMailBoundary;
    std::string body = "This is a multi-part message in MIME format\r\n\r\n--" + boundary +
                       "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    body += WithCrLf(bodyText);
    body += "\r\n";
    // One buffer serves every attachment; ReadFile replaces its content each time.
    std::string content;
    for (const MailAttachment& attachment : attachments) {
        if (!ReadFile(attachment.path, content)) {
            continue;
        }
        // Makes room, before appending, for the base64 growth of about a third, the line breaks
        // and the part's headers.
        body.reserve(body.size() + content.size() * 4 / 3 + content.size() / 40 + 512);
        body += "\r\n--" + boundary + "\r\nContent-Type: ";
        // The type is chosen from the extension of the file path, not from the attachment name.
        body += IsPng(attachment.path) ? "image/png" : "application/octet-stream";
        body += ";\r\n        name=\"" + attachment.name + "\"\r\n";
        body += "Content-Transfer-Encoding: base64\r\n";
        body += "Content-Disposition: attachment;\r\n";
        body += "        filename=\"" + attachment.name + "\"\r\n\r\n";
        AppendBase64Lines(body, content);
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

std::string MailMessageText(std::string_view date, std::string_view from, std::string_view subject,
                            std::string_view recipient, unsigned long long tickCount,
                            std::string_view mimeBody) {
    std::string text;
    text.reserve(mimeBody.size() + mimeBody.size() / 64 + 1024);
    text += "Date: " + std::string(date) + "\r\n";
    text += "From: " + std::string(from) + "\r\n";
    text += "Subject: " + CleanControlRuns(subject) + "\r\n";
    text += "To: <" + CleanControlRuns(recipient) + ">\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"" + std::string(kMailBoundary) + "\";\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Message-ID: <" + std::to_string(tickCount) + "@" + kMessageIdDomain + ">\r\n";
    text += "\r\n";
    // Walks the body line by line, each line taken with its CR LF. A line that begins with a dot
    // gets one more dot in front, so ".x\r\n" goes out as "..x\r\n" and the server does not read
    // it as the end mark.
    std::size_t lineStart = 0;
    while (lineStart < mimeBody.size()) {
        std::size_t end = mimeBody.find("\r\n", lineStart);
        end = end == std::string_view::npos ? mimeBody.size() : end + 2;
        if (mimeBody[lineStart] == '.') {
            text += '.';
        }
        text.append(mimeBody.substr(lineStart, end - lineStart));
        lineStart = end;
    }
    // The end mark must stand on a line of its own, so a body that does not end in CR LF is closed
    // first.
    if (!text.ends_with("\r\n")) {
        text += "\r\n";
    }
    text += ".";
    return text;
}

}  // namespace rudevudid::delivery
