#pragma once

#include <functional>
#include <string>

#include "reporter/handling/pipeline/exception_dialogs.h"

namespace rudevudid::capture {

// Hands the internal error log `logFile` to the user's mail client, addressed to the reporter's
// support with the subject and body "RudevuDid 6.0.6 critical bug."; true when it was taken.
// The reporter's services carry it (the mail client lives in the outputs).
using InternalBugMailer = std::function<bool(const std::string& logFile)>;

// Asks the user, in the "Probably internal bug" box, whether to send the internal error log
// `logFile` of the failure `message` to the reporter's author; on Yes hands it to `mailer`, and
// when there is none or it fails asks the user to send the file by hand. Needs a presenter (a
// program without a display has the error line on standard error instead). Never throws.
void OfferInternalBugReport(DialogPresenter& presenter, const InternalBugMailer& mailer,
                            const std::string& message, const std::string& logFile);

// The same through a presenter that `dialogs` makes, when the program has a display and there
// is a factory.
void OfferInternalBugReport(const DialogPresenterFactory& dialogs, const InternalBugMailer& mailer,
                            const std::string& message, const std::string& logFile);

}  // namespace rudevudid::capture
