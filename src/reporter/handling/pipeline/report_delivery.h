#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "reporter/capture/stack/stack_entry.h"
#include "reporter/config/options/module_options.h"
#include "reporter/handling/pipeline/exception_record.h"

namespace rudevudid::capture {

// The exception being handled together with everything its record points to, owned in one
// piece: a delivery on a thread of its own goes on after the handling has returned and the
// failing thread has moved on, so it works on its own copy of the raised object, the call
// stack and the working options. The stack is released with the last owner.
struct HandledException {
    RaisedException exception;
    TRurudoStackList stack;
    std::unique_ptr<TRurudoModuleOptionsEx> options;
    TRurudoExceptionRecord record;
};

// One report as the handling hands it to the delivery half.
struct DeliveryJob {
    // The exception; the delivery's events receive its record.
    std::shared_ptr<HandledException> handled;
    // The text to deliver: the report, or the whole log with SendFlags 0x0004.
    std::string reportText;
    bool attachScreenshot = false;  // the user's decision in the dialog
    std::string lastHtmlPage;       // of a web program, empty otherwise
    std::string logXml;             // the log's XML export, for SendFlags 0x0008
    bool webApplication = false;
    std::string logFileName;  // references expanded, the usable-file fallback applied
    std::time_t exceptionTime = 0;
    // For the trackers: the program's version as the report gives it, the bug identifier and
    // the message (the class is the exception's).
    std::string version;
    std::string bugId;
    std::string message;
    // What the report's text does not tell, for services that tell crashes from errors: whether
    // the program's own code had caught the exception, and whether the program ends with it.
    bool caughtByProgram = false;
    bool endsProgram = false;
    // The rest of the handling, run by whichever thread delivered, right after the delivery.
    std::function<void()> finish;
};

// The delivery half of the reporter, which the reporter's services carry so that this library
// needs neither X11 nor the network. Without it nothing is captured or delivered.
struct ReportDeliveryHooks {
    // Takes the picture of the screen before any dialog shows (SendFlags 0x0020: the active
    // window only).
    std::function<void(bool foregroundOnly)> captureScreen;
    // Writes the picture as the report set's screenshot file, for the log file `logFileName`.
    std::function<void(const std::string& logFileName)> saveScreenshot;
    // Drops the picture.
    std::function<void()> releaseScreenshot;
    // Whether the report goes out at all (a method set, not a duplicate, the user's consent).
    std::function<bool(const TRurudoModuleOptions& options, bool alreadyLogged, bool sendReport)>
        mustDeliver;
    // Delivers `job` and runs its `finish`. Answers true when the delivery went to a thread of
    // its own (SendFlags 0x0080 and `separateHandlingThread`); `finish` then runs there later,
    // holding the global lock. Otherwise both have run when it returns false.
    std::function<bool(DeliveryJob job, bool separateHandlingThread)> deliver;
};

// A delivery that runs on a thread of its own must not be cut off by the end of the process:
// the places that end it after a report (not holding the global lock) wait for it first.
void MarkBackgroundDelivery(bool pending);
bool BackgroundDeliveryPending();
void WaitForBackgroundDelivery();

}  // namespace rudevudid::capture
