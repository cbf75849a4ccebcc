#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reporter/capture/pipeline/exception_record.h"

namespace rudevudid::capture {

// Steps that the action event announces before and after they run.
enum ExceptionAction : int {
    kActionBeforeDialog = 0,
    kActionAfterDialog = 1,
    kActionBeforeLog = 2,
    kActionAfterLog = 3,
    kActionBeforeMail = 4,
    kActionAfterMail = 5,
    kActionBeforeWeb = 6,
    kActionAfterWeb = 7,
    kActionBeforeTerminate = 8,
};

// Receivers of the reporter's events. Any handler may be left empty. Handlers run in the thread
// that raised the exception (posted to its wait loop), except for fatal signals, whose thread
// waits in its signal handler: then they run in the handling thread. An exception that leaves
// a handler is swallowed.
struct TRudevuDidListener {
    // An exception is about to be reported; clearing `handle` stops the report and passes the
    // exception on to the program's standard handler.
    std::function<void(TRurudoExceptionRecord&, bool& handle)> OnExceptionNotify;
    // The same for an exception that the program's own code caught.
    std::function<void(TRurudoExceptionRecord&, bool& handle)> OnHandledExceptionNotify;
    // Before and after each step; clearing `execute` before a step skips it.
    std::function<void(TRurudoExceptionRecord&, ExceptionAction, bool& execute)>
        OnExceptionActionNotify;
    // A step failed; setting `retry` runs it again.
    std::function<void(TRurudoExceptionRecord&, ExceptionAction, bool& retry)>
        OnExceptionErrorNotify;
    // Lines "name=value" added to the report's custom section.
    std::function<void(TRurudoExceptionRecord&, std::vector<std::string>& lines)>
        OnCustomDataRequest;
    // Paths of files to deliver with the report; handlers may add or remove entries.
    std::function<void(TRurudoExceptionRecord&, std::vector<std::string>& files)>
        OnAttachedFilesRequest;
    // The dialog's Help button was pressed; setting `closeDialog` closes the dialog.
    std::function<void(TRurudoExceptionRecord&, bool& closeDialog)> OnCustomButtonClick;
};

// Registers a listener; the last registered is called first. The caller keeps ownership and
// unregisters it before destroying it. Thread-safe.
void RegisterRudevuDidListener(TRudevuDidListener* listener);
void UnregisterRudevuDidListener(TRudevuDidListener* listener);

// The process-wide handlers, called after every registered listener. Set them before any
// exception can be handled; not synchronised.
TRudevuDidListener& RudevuDidGlobalHandlers();

// Runs `call` on every registered listener, last registered first, then on the process-wide
// handlers; exceptions that leave a handler are swallowed.
void ForEachListener(const std::function<void(TRudevuDidListener&)>& call);

}  // namespace rudevudid::capture
