#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::delivery {

// The boundary between the parts of every report mail.
inline constexpr const char* kMailBoundary = "=_xcjvnxkbhvfkxzhfdbvzldjhfv";
// The domain of the Message-ID line.
inline constexpr const char* kMessageIdDomain = "rudevudid.invalid";

// A file sent with a mail, and the name it is sent under.
struct MailAttachment {
    std::string path;
    std::string name;
};

// The text with every run of control characters (codes below 32) replaced by one blank.
std::string CleanControlRuns(std::string_view text);

// The From value: a sender address holding a double quote or "<" as it stands (cleaned);
// otherwise "\"" + displayName + "\" <" + the cleaned address + ">".
std::string FromValue(std::string_view senderAddress, std::string_view displayName);

// The address of the envelope: the part between the angle brackets after the first
// double quote, blank and "<" of the From value, or the whole value.
std::string EnvelopeSender(std::string_view fromValue);

// The Date line's value for a moment in local time: "Tue, 5 Mar 2024 09:07:03 +0100" (the zone
// as a sign, two digits of whole hours and "00").
std::string MailDate(std::time_t moment);

// The MIME body of a report mail: the plain-text part with `bodyText` (its line ends made
// CR LF), then one base64 part per attachment whose file exists and can be read (lines of 80
// characters), then the closing boundary line.
std::string MimeBody(std::string_view bodyText, const std::vector<MailAttachment>& attachments);

// The whole message as it goes after DATA: the header lines, an empty line, the MIME body and
// the end mark ".", with every line that begins with a dot given one more (the end mark
// excepted). No CR LF after the end mark: SendCommand adds it.
std::string MailMessageText(std::string_view date, std::string_view from, std::string_view subject,
                            std::string_view recipient, unsigned long long tickCount,
                            std::string_view mimeBody);

}  // namespace rudevudid::delivery
