/*
 * Records the reporter's own failures in two ways. A failed step becomes the single stored last
 * warning. An internal error marks the reporter and tells its resolver, and only under a debugger
 * does it also write an error line, write a log named after the running module and offer that log
 * to the author. DebuggerPresent decides both the warning line and the log by reading the tracer
 * id from the process's status file.
 */
#include "reporter/handling/pipeline/internal_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/file_places.h"
#include "reporter/handling/pipeline/internal_bug_box.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/report/cpu_section.h"
#include "reporter/handling/report/hex_address.h"
#include "reporter/handling/report/report_format.h"
#include "reporter/handling/report/system_facts.h"

namespace rudevudid::capture {
namespace {

// No development environment hosts programs on this platform.
constexpr const char* kDevelopmentEnvironment = "";

}  // namespace

const char* ErrorCodeName(TRudevuDidErrorCode code) {
    static const char* const names[] = {"eeNone",           "eeShowError",       "eeLogError",
                                        "eeEmailMAPIError", "eeEmailShellError", "eeEmailSMTPError",
                                        "eeWebHTTPError",   "eeWebHTTPSError",   "eeWebFTPError",
                                        "eeWebTrakerError"};
    // The names must stay in the enum's order because the code indexes them directly, and a value
    // outside eeNone..eeWebTrakerError yields "eeNone" instead of reading past the table.
    return code >= eeNone && code <= eeWebTrakerError ? names[code] : "eeNone";
}

ReporterWarning& LastWarning() {
    static ReporterWarning warning;
    return warning;
}

void RecordWarning(TRudevuDidErrorCode code, std::string_view step, std::string_view message) {
    // Each call overwrites the one stored warning, so only the latest failed step survives.
    ReporterWarning& warning = LastWarning();
    warning.code = code;
    // With no message only the step is named, so step "Log" gives "General 'Log' error.", while
    // step "Log" with message "disk full" gives "[Log] disk full".
    warning.message = message.empty() ? "General '" + std::string(step) + "' error."
                                      : "[" + std::string(step) + "] " + std::string(message);
    if (DebuggerPresent()) {
        std::fprintf(stderr, "[WARNING] - Code: %s - Address: %s - Message: \"%s\"\n",
                     ErrorCodeName(code), HexAddress(0, HexLetters::kLower).c_str(),
                     warning.message.c_str());
    }
}

bool DebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            // The number starts right after the 10 characters of "TracerPid:", and a nonzero id
            // means a tracer is attached. An unreadable status file, or one without that line,
            // counts as no debugger.
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
        }
    }
    return false;
}

std::string InternalErrorLogText(const std::string& date, const std::string& os,
                                 const std::string& dump, const std::string& section,
                                 const std::string& lastException, const std::string& address,
                                 const std::string& className, const std::string& message,
                                 const std::string& callStack) {
    return "Version   : " + std::string(kReporterVersion) + "\r\nDate      : " + date +
           "\r\nOS        : " + os + "\r\nRAD       : " + kDevelopmentEnvironment +
           "\r\nDump      : " + dump + "\r\nSection   : " + section +
           "\r\nLastExcept: " + lastException + "\r\nAddress   : " + address +
           "\r\nException : " + className + "\r\nMessage   : " + message +
           "\r\nCall Stack: " + callStack;
}

void InternalError(const std::string& section, std::uintptr_t address, const std::string& message,
                   const std::string& className, const std::string& lastException) {
    try {
        // The mark and the resolver's notice come first, so they happen even when the rest is
        // skipped below.
        TheReporter().internalError = true;
        if (TheReporter().resolver) {
            TheReporter().resolver->InternalErrorOccurred();
        }
        // A failure of class EAbort, or any failure without a debugger, stops here with no line,
        // no log and no box.
        if (className == "EAbort" || !DebuggerPresent()) {
            return;
        }
        const std::string text = message.empty() ? "General internal error." : message;
        std::fprintf(stderr, "[ERROR] - Section: %s - Address: %s - Message: \"%s\"\n",
                     section.c_str(), HexAddress(address, HexLetters::kLower).c_str(),
                     text.c_str());
        GeneralFacts facts;
        GatherOperatingSystemFacts(facts);
        std::string dump;
        unsigned char bytes[32];
        // The 32 bytes at the failing address become the dump, each written as "$XX ". For
        // example, 0x0A gives "$0A ", and 32 bytes give 128 characters. With address 0 or
        // unreadable memory the dump stays empty.
        if (address != 0 && ReadOwnMemory(address, bytes, sizeof bytes)) {
            char cell[5];
            for (unsigned char byte : bytes) {
                std::snprintf(cell, sizeof cell, "$%02X ", byte);
                dump += cell;
            }
        }
        const std::string log = InternalErrorLogText(
            ReportDate(std::time(nullptr)), facts.osType, dump, section, lastException,
            "$" + HexAddress(address, HexLetters::kLower), className, text, "");
        const std::string name =
            UsableFileName(ChangeFileExtension(TheRunningModule().fileName, ".log"), false, true);
        {
            // Truncation replaces any earlier log, and the block closes the file so its text is
            // complete before the offer hands the file name on.
            std::ofstream file(name, std::ios::binary | std::ios::trunc);
            file << log;
        }
        // The last resort of every step, start-up and shutdown included: it takes the services
        // from the reporter's state when there are any.
        if (const ReporterServices* services = TheReporter().services.get()) {
            OfferInternalBugReport(services->dialogPresenterFactory, services->internalBugMailer,
                                   text, name);
        }
    } catch (...) {
        // The last resort must not fail in turn.
    }
}

}  // namespace rudevudid::capture
