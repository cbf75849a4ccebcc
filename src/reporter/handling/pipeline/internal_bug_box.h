#pragma once

#include <string>

namespace rudevudid::capture {

class DialogPresenter;

// Hands the internal error log `logFile` to the user's mail client, addressed to the reporter's
// support with the subject and body "RudevuDid 6.0.6 critical bug."; true when it was taken.
using InternalBugMailer = bool (*)(const std::string& logFile);

// Installed by the live reporter at start-up (the mail client lives in the delivery half).
void SetInternalBugMailer(InternalBugMailer mailer);

// Asks the user, in the "Probably internal bug" box, whether to send the internal error log
// `logFile` of the failure `message` to the reporter's author; on Yes hands it to the mail
// client, and when that fails asks the user to send the file by hand. Needs a presenter (a
// program without a display has the error line on standard error instead). Never throws.
void OfferInternalBugReport(DialogPresenter& presenter, const std::string& message,
                            const std::string& logFile);

// The same through the installed presenter factory, when the program has a display.
void OfferInternalBugReport(const std::string& message, const std::string& logFile);

}  // namespace rudevudid::capture
