#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reporter/outputs/mail/mail_message.h"

namespace rudevudid::delivery {

// The recipients of a list separated by "," and ";", each trimmed of blanks; empty items are
// left out (there is nobody to send them to).
std::vector<std::string> SplitRecipients(std::string_view recipients);

// Hands the report to the user's mail client with `xdg-email`: the recipients, the subject
// (control-character runs made one blank), the body and the attachments that exist. Each
// attachment goes as a copy named by its attachment name in a folder of its own under the
// temporary folder, which is left there: the mail client may read it long after the report's
// own files are gone. Answers true when xdg-email accepted the mail; otherwise records the last
// warning (eeEmailMAPIError: "Cannot open the MAPI dll." when it cannot be started, "Cannot send
// the MAPI message." when it fails) and answers false. Waits for xdg-email to end.
bool SendByMailClient(std::string_view recipients, std::string_view subject, std::string_view body,
                      const std::vector<MailAttachment>& attachments);

// The mailto address handed to the system's mailto handler: "mailto:" + recipients as they
// stand + "?Subject=" + the encoded subject + "&Body=" + the encoded text. Encoding keeps
// letters, digits, "-" and bytes from 128 up and writes every other byte as "%XX". The encoded
// text is cut (never inside an escape) so that the address fits into one program argument.
std::string MailtoAddress(std::string_view recipients, std::string_view subject,
                          std::string_view text);

// Opens MailtoAddress with `xdg-open` and waits for it to end. `text` is the body followed by
// CR LF CR LF CR LF and the report. Answers true when it opened the address; a handler that
// cannot be started or fails records the last warning (eeEmailShellError) and answers false.
bool SendByMailto(std::string_view recipients, std::string_view subject, std::string_view text);

}  // namespace rudevudid::delivery
