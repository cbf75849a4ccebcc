#pragma once

#include "reporter/handling/pipeline/exception_request.h"

namespace rudevudid::capture {

// Where every exception that is to be reported enters the reporter. Answers pass-on when the
// reporter is not initialised or not active, or for an "EAbort"; answers handled at once for an
// exception raised inside the reporter's own handling on the same thread. Otherwise runs the
// handling sequence under the global lock (one exception at a time in the process): on a new
// handling thread while the calling thread waits, or on the calling thread itself for a fatal
// signal (the caller is then the reporter's signal thread). A requested terminate operation is
// carried out and does not return. Never throws: a failure inside becomes an internal error.
ExceptionAnswer CentralEntry(const CentralEntryRequest& request);

// The reporter's shutdown tasks that must run even when the process ends at once (the shared
// options blocks of the process's modules are removed, output flushed). Safe to call more than
// once.
void FinishBeforeExit();

}  // namespace rudevudid::capture
