#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "reporter/handling/pipeline/exception_record.h"
#include "reporter/outputs/send/send_flow.h"

namespace rudevudid::delivery {

// One delivery as the handling hands it over.
struct SendJob {
    // What SendReportNow needs. Everything it points to (the options) must stay valid until
    // `finish` has run.
    SendRequest request;
    // Shows the progress and the outcome; MakeSendPresenter's when left empty.
    std::unique_ptr<SendPresenter> presenter;
    // The rest of the exception's handling, run right after the delivery by whichever thread
    // delivered: removing the screenshot file, the repeated-exception check, the terminate or
    // restart the user asked for, releasing what the request points to. May be empty.
    std::function<void(const SendOutcome&)> finish;
};

// Delivers `job`. With SendFlags 0x0080 and `separateHandlingThread` (the exception is handled
// on a handling thread, not on the failing one) on a thread of its own, at the highest priority
// the process may give it, holding `globalLock` from the delivery's start to the end of
// `finish`, so that the next exception is handled only after this report is out; the call then
// returns at once with true. Otherwise the job runs on the calling thread and the call answers
// false after `finish`. When no thread can be started the job runs on the calling thread.
bool StartSending(SendJob job, bool separateHandlingThread, std::recursive_mutex& globalLock);

// The delivery events as the reporter's listeners receive them (action, error and
// attached-files events), run in the failing thread while it waits and in the calling thread
// otherwise. `record` is shared with the events and lives as long as they do.
SendEvents ListenerSendEvents(std::shared_ptr<capture::TRurudoExceptionRecord> record);

}  // namespace rudevudid::delivery
