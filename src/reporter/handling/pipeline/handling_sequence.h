#pragma once

#include "reporter/handling/pipeline/exception_request.h"
#include "reporter/handling/pipeline/reporter_services.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/terminate_operation.h"

namespace rudevudid::capture {

// What one handling decided.
struct HandlingOutcome {
    ExceptionAnswer answer = kAnswerHandled;
    TerminateKind terminate = kTerminateNone;  // a requested terminate operation
};

// The handling sequence of one exception, run by the handling thread under the reporter's
// global lock: options, filters, call stacks, bug identifier, report, events, output, log,
// repeat check. It works on `reporter` (the running module's options, the process's modules,
// the counts and the dialog's decisions) and reaches the layers above only through `services`.
// `section` follows the step in progress, so that a failure can name it; a step that fails
// records a warning and the sequence goes on. Throws only what the caller turns into an
// internal error.
HandlingOutcome RunHandlingSequence(ReporterState& reporter, const ReporterServices& services,
                                    const CentralEntryRequest& request, int& section);

}  // namespace rudevudid::capture
