#include "reporter/live/report_delivery_hooks.h"

#include <memory>
#include <mutex>
#include <utility>

#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/outputs/package/report_folder.h"
#include "reporter/outputs/package/report_set.h"
#include "reporter/outputs/package/screenshot.h"
#include "reporter/outputs/send/companion_send_presenter.h"
#include "reporter/outputs/send/send_flow.h"
#include "reporter/outputs/send/start_sending.h"

namespace rudevudid::live {
namespace {

// The private folder of the exception being handled, from the moment its screenshot is saved
// (before the dialogs end) until its delivery takes it over. A folder left here by a handling
// that never got to its delivery goes when the next one saves its screenshot, or at exit.
std::mutex folderLock;
std::shared_ptr<delivery::ReportFolder> handlingFolder;

void SaveScreenshot(const std::string& logFileName) {
    if (!delivery::HasScreenshot()) {
        return;
    }
    auto folder = std::make_shared<delivery::ReportFolder>();
    delivery::SaveScreenshotPng(
        delivery::ReportFilePathsFor(logFileName, folder->Path()).screenshot);
    std::lock_guard guard(folderLock);
    handlingFolder = std::move(folder);
}

std::shared_ptr<delivery::ReportFolder> TakeHandlingFolder() {
    std::lock_guard guard(folderLock);
    return std::exchange(handlingFolder, nullptr);
}

bool Deliver(capture::DeliveryJob job, bool separateHandlingThread,
             const capture::DialogPresenterFactory& dialogs) {
    const capture::TRurudoModuleOptionsEx& options = *job.handled->options;
    delivery::SendJob send;
    delivery::SendRequest& request = send.request;
    request.options = &options;
    request.source.options = &options;
    request.source.reportText = std::move(job.reportText);
    request.source.attachScreenshot = job.attachScreenshot;
    request.source.lastHtmlPage = std::move(job.lastHtmlPage);
    request.source.logXml = std::move(job.logXml);
    request.logFileName = job.logFileName;
    request.folder = TakeHandlingFolder();
    request.exceptionTime = job.exceptionTime;
    request.version = std::move(job.version);
    request.bugId = std::move(job.bugId);
    request.message = std::move(job.message);
    request.exceptionClass = job.handled->exception.typeName;
    request.handled = job.caughtByProgram;
    request.fatal = job.endsProgram;
    // A program without a display shows the progress as lines on standard error.
    request.showProgress = true;
    // The events receive the delivery's own record, which keeps the exception's copies alive.
    request.events = delivery::ListenerSendEvents(
        std::shared_ptr<capture::TRurudoExceptionRecord>(job.handled, &job.handled->record));
    send.presenter = delivery::MakeSendPresenter(options, dialogs);
    // The report's folder, screenshot included, is gone once SendReportNow returns: before the
    // program may end or restart here.
    send.finish = [finish = std::move(job.finish),
                   handled = job.handled](const delivery::SendOutcome&) {
        if (finish) {
            finish();
        }
    };
    return delivery::StartSending(std::move(send), separateHandlingThread,
                                  capture::TheReporter().globalLock);
}

}  // namespace

capture::ReportDeliveryHooks ReportDelivery(capture::DialogPresenterFactory dialogs) {
    capture::ReportDeliveryHooks hooks;
    hooks.captureScreen = delivery::CaptureScreen;
    hooks.saveScreenshot = SaveScreenshot;
    hooks.releaseScreenshot = delivery::ReleaseScreenshot;
    hooks.mustDeliver = delivery::MustDeliver;
    hooks.deliver = [dialogs = std::move(dialogs)](capture::DeliveryJob job,
                                                   bool separateHandlingThread) {
        return Deliver(std::move(job), separateHandlingThread, dialogs);
    };
    return hooks;
}

}  // namespace rudevudid::live
