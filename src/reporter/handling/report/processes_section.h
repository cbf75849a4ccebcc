#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// One process of the system as the report lists it.
struct ProcessRecord {
    int id = 0;
    std::string name;  // file name of its executable (its command name when that is hidden)
    std::string description;
    std::string version;
    std::uint64_t memory = 0;  // resident memory in bytes, 0 when unknown
    std::string priority;      // see ProcessPriorityName
    int threads = 0;           // 0 when unknown (written "??")
    std::string path;          // folder of its executable, empty when hidden
};

// The processes of the system, sorted by id, from /proc.
std::vector<ProcessRecord> RunningProcesses();

// The priority class name of a process from its scheduling policy and nice value:
// "Real-Time" for the real-time policies, else by nice: below -10 "High", -10 to -1
// "Above-Normal", 0 "Normal", 1 to 10 "Below-Normal", above 10 "Low".
std::string ProcessPriorityName(bool realTime, int nice);

// The processes section: the table of `processes` when `listed` (`ReportFlags` 0x10), else the
// caption alone.
std::string ProcessesSectionText(const std::vector<ProcessRecord>& processes,
                                 const ReportTexts& texts, bool listed);

}  // namespace rudevudid::capture
