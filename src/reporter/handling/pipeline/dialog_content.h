#pragma once

#include <string>
#include <vector>

#include "reporter/handling/pipeline/exception_dialogs.h"
#include "reporter/handling/report/call_stack_section.h"
#include "reporter/handling/report/report_builder.h"

namespace rudevudid::capture {

class TRurudoModuleOptionsEx;

// The rows of the detailed dialog's call-stack page: the listed entries of the report's table,
// a heading before each group (without the report's "*" and "+" marks, which the colour code
// carries), an empty row before each running thread's section but the first.
// `mainModule` is the file name of the program, whose rows get the executable's icon.
std::vector<DialogListRow> CallStackRows(const std::vector<StackTableEntry>& entries,
                                         const std::string& mainModule);

// The rows of the Modules and Processes pages.
std::vector<DialogListRow> ModuleRows(const std::vector<ModuleRecord>& modules);
std::vector<DialogListRow> ProcessRows(const std::vector<ProcessRecord>& processes);

// What the dialogs of one exception show, from its options and report.
struct DialogContentInputs {
    const TRurudoModuleOptionsEx* options = nullptr;
    const BugReportParts* report = nullptr;
    const std::vector<StackTableEntry>* stack = nullptr;
    std::string mainModule;
    std::string message;  // the displayed exception message
    bool alreadyLogged = false;
    int exceptionsHandled = 0;
    std::string stateFile;
};
DialogContent MakeDialogContent(const DialogContentInputs& inputs);

}  // namespace rudevudid::capture
