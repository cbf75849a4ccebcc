#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// Codes of the reporter's own failed steps.
enum TRudevuDidErrorCode : int {
    eeNone,
    eeShowError,
    eeLogError,
    eeEmailMAPIError,
    eeEmailShellError,
    eeEmailSMTPError,
    eeWebHTTPError,
    eeWebHTTPSError,
    eeWebFTPError,
    eeWebTrakerError,
};

// The name of a code ("eeLogError").
const char* ErrorCodeName(TRudevuDidErrorCode code);

// The last warning of the handling in progress.
struct ReporterWarning {
    TRudevuDidErrorCode code = eeNone;
    std::string message;
};
ReporterWarning& LastWarning();

// Records a failed step: the code and "[step] message" as the last warning, and, when a
// debugger listens, the warning line on standard error (Linux has no debugger output channel).
void RecordWarning(TRudevuDidErrorCode code, std::string_view step, std::string_view message);

// Whether a debugger traces this process (TracerPid of /proc/self/status).
bool DebuggerPresent();

// The reporter failed inside its own handling or start-up. Sets the internal-error mark; when a
// debugger is attached, also writes the error line to standard error and the internal error
// log "<program>.log" (beside the program, else in the reporter's data folder). `section` names
// the step, `address` the failing code (0 when unknown). Never throws.
void InternalError(const std::string& section, std::uintptr_t address, const std::string& message,
                   const std::string& className, const std::string& lastException);

// The internal error log's text (its fields filled as given).
std::string InternalErrorLogText(const std::string& date, const std::string& os,
                                 const std::string& dump, const std::string& section,
                                 const std::string& lastException, const std::string& address,
                                 const std::string& className, const std::string& message,
                                 const std::string& callStack);

// The reporter's version as the internal error log and the report name it.
inline constexpr const char* kReporterVersion = "6.0.6";

}  // namespace rudevudid::capture
