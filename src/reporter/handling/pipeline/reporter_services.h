#pragma once

#include "reporter/config/options/module_options.h"
#include "reporter/handling/pipeline/exception_dialogs.h"
#include "reporter/handling/pipeline/internal_bug_box.h"
#include "reporter/handling/pipeline/main_thread_pump.h"
#include "reporter/handling/pipeline/process_code_inspector.h"
#include "reporter/handling/pipeline/report_delivery.h"

namespace rudevudid::capture {

// What the handling needs of the layers above it, which it may not call itself: the program's
// start-up builds the set once and hands it to StartReporter, which keeps it unchanged in the
// reporter's state while the reporter runs. A program that carries no such layer leaves its
// service empty, and the handling does without it.
struct ReporterServices {
    // Writes the instructions of the report's assembler listing; none: the section keeps its
    // caption only.
    InstructionWriter instructionWriter;
    // Makes the presenter of one exception's windows; none: every window falls back to its
    // console form on standard error.
    DialogPresenterFactory dialogPresenterFactory;
    // Keeps the program's windows alive while a dialog is up; none: the waiting main thread only
    // runs the reporter's posted callbacks.
    MainThreadEventPump mainThreadEventPump;
    // Hands the internal error log to the mail client; none: the user is asked to send it by
    // hand.
    InternalBugMailer internalBugMailer;
    // The screenshot and the delivery of reports; none: nothing is captured or delivered.
    ReportDeliveryHooks delivery;
    // Started and stopped by the running module's options (StartReporter makes them with it).
    FreezeWatchdogControl freezeWatchdog;
};

}  // namespace rudevudid::capture
