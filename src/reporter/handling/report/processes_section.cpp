/*
 * Turns a list of process records into the report's processes section, and names a process's
 * priority class from its scheduling facts. ProcessesSectionText builds an eight-column
 * ReportTable whose captions come from the supplied texts, with one row per record in the given
 * order, or gives the caption alone when listing is off.
 */
#include "reporter/handling/report/processes_section.h"

#include "reporter/config/options/text_names.h"
#include "reporter/handling/report/report_table.h"

namespace rudevudid::capture {

std::string ProcessPriorityName(bool realTime, int nice) {
    if (realTime) {
        return "Real-Time";
    }
    // Tested from the lowest nice upward, so each test needs only its upper bound: -15 stops here
    // as "High", and -5 falls through to "Above-Normal".
    if (nice < -10) {
        return "High";
    }
    if (nice < 0) {
        return "Above-Normal";
    }
    if (nice == 0) {
        return "Normal";
    }
    // Only positive values reach here: 10 is still "Below-Normal", and 11 and above are "Low".
    return nice <= 10 ? "Below-Normal" : "Low";
}

std::string ProcessesSectionText(const std::vector<ProcessRecord>& processes,
                                 const ReportTexts& texts, bool listed) {
    const std::string caption = texts(kTextProcessesInformation);
    // With listing off, the records are ignored even when some were passed in.
    if (!listed) {
        return CaptionOnlyText(caption);
    }
    ReportTable table({{texts(kTextProcessId)},
                       {texts(kTextProcessName)},
                       {texts(kTextProcessDescription)},
                       {texts(kTextProcessVersion)},
                       {texts(kTextProcessMemory)},
                       {texts(kTextProcessPriority)},
                       {texts(kTextProcessThreads)},
                       {texts(kTextProcessPath)}});
    for (const ProcessRecord& process : processes) {
        table.AddRow({std::to_string(process.id), process.name, process.description,
                      process.version, std::to_string(process.memory), process.priority,
                      process.threads == 0 ? "??" : std::to_string(process.threads), process.path});
    }
    return table.Text(caption);
}

}  // namespace rudevudid::capture
