/*
 * Starts a report delivery on a detached thread of its own or on the calling thread, and builds
 * the send events that pass a delivery's action and error questions to the registered listeners.
 * Every job runs through Deliver, which supplies a console presenter when none was given, releases
 * the presenter after SendReportNow returns and then hands the outcome to `finish`. The detached
 * thread holds the global lock for the whole delivery.
 */
#include "reporter/outputs/send/start_sending.h"

#include <system_error>
#include <thread>

#include "reporter/config/options/module_options.h"
#include "reporter/handling/pipeline/handling_thread.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/outputs/send/companion_send_presenter.h"

namespace rudevudid::delivery {
namespace {

void Deliver(SendJob& job) {
    // A job without a presenter gets the console one, captioned with kTextSend.
    if (!job.presenter) {
        job.presenter =
            std::make_unique<ConsoleSendPresenter>(job.request.options->GetText(kTextSend));
    }
    const SendOutcome outcome = SendReportNow(job.request, *job.presenter);
    // The presenter is released before `finish` runs.
    job.presenter.reset();
    if (job.finish) {
        job.finish(outcome);
    }
}

}  // namespace

bool StartSending(SendJob job, bool separateHandlingThread, std::recursive_mutex& globalLock) {
    // A thread of its own is used only when handling runs on a separate thread and SendFlags ask
    // for sending in a thread.
    const bool ownThread =
        separateHandlingThread && (job.request.options->SendFlags() & capture::kSendInThread) != 0;
    if (ownThread) {
        // The job moves into a shared_ptr owned by the thread; if the thread cannot be created,
        // the job is moved back and delivered here.
        auto shared = std::make_shared<SendJob>(std::move(job));
        try {
            // globalLock is captured by reference, so it must outlive the detached thread.
            std::thread([shared, &globalLock] {
                capture::CurrentThreadFlags().insideReporter = true;
                capture::RaiseToHighestPriority();
                std::lock_guard guard(globalLock);
                Deliver(*shared);
            }).detach();
            return true;
        } catch (const std::system_error&) {
            job = std::move(*shared);
        }
    }
    Deliver(job);
    // false tells the caller that the delivery has already finished on this thread.
    return false;
}

SendEvents ListenerSendEvents(std::shared_ptr<capture::TRurudoExceptionRecord> record) {
    SendEvents events;
    events.action = [record](capture::ExceptionAction action, bool& execute) {
        capture::RunInFailingThread([&] {
            // Every listener gets the same `execute` flag, so a later listener sees what an
            // earlier one set.
            capture::ForEachListener([&](capture::TRudevuDidListener& listener) {
                if (listener.OnExceptionActionNotify) {
                    listener.OnExceptionActionNotify(*record, action, execute);
                }
            });
        });
    };
    events.error = [record](capture::ExceptionAction action, bool& retry) {
        capture::RunInFailingThread([&] {
            capture::ForEachListener([&](capture::TRudevuDidListener& listener) {
                if (listener.OnExceptionErrorNotify) {
                    listener.OnExceptionErrorNotify(*record, action, retry);
                }
            });
        });
    };
    events.attachedFiles = [record, inner = ListenersAttachedFilesEvent(*record)](
                               std::vector<std::string>& files) { inner(files); };
    return events;
}

}  // namespace rudevudid::delivery
