#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/handling/report/assembler_section.h"
#include "reporter/handling/report/bug_report.h"
#include "reporter/handling/report/call_stack_section.h"
#include "reporter/handling/report/cpu_section.h"
#include "reporter/handling/report/general_section.h"
#include "reporter/handling/report/modules_section.h"
#include "reporter/handling/report/processes_section.h"
#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// Everything one report is made of, as the handling of an exception gathers it.
struct ReportInputs {
    GeneralFacts facts;  // the exception's values filled in; the system's are gathered here
    std::time_t exceptionTime = 0;
    GeneralItemBits items;          // `GeneralItems`
    bool windowed = false;          // the program has windows (active controls are offered)
    std::uint32_t reportFlags = 0;  // `ReportFlags`: modules and processes, assembler and CPU
    std::string customData;         // "name=value" lines of the program, may be empty
    std::vector<StackTableEntry> stack;
    std::optional<CpuRegisters> registers;  // the failing thread's context, when known
    std::uint64_t exceptionAddress = 0;
    const CodeInspector* code = nullptr;  // for the assembler listing; none: caption only
    ReportTexts texts = DefaultReportText;
    MemoryReader readMemory = ReadOwnMemory;
};

// Builds the whole report. Each part is built under its own section number; a part that fails
// is left empty and `failed` is told its number and the reason, so that the report is made
// whatever goes wrong.
std::string MakeBugReport(
    ReportInputs inputs,
    const std::function<void(int section, const std::string& message)>& failed);

// A report in its parts (BugReportText joins them), with the modules and processes its tables
// list: what the detailed dialog shows page by page, and what user input is added to later.
struct BugReportParts {
    ReportParts parts;
    std::vector<ModuleRecord> modules;     // empty without `ReportFlags` 0x10
    std::vector<ProcessRecord> processes;  // likewise
};
BugReportParts MakeBugReportParts(
    ReportInputs inputs,
    const std::function<void(int section, const std::string& message)>& failed);

}  // namespace rudevudid::capture
