#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// One loaded module (the executable or a shared object) as the report lists it.
struct ModuleRecord {
    std::uint64_t handle = 0;  // the address it is loaded at
    std::string name;          // file name
    std::string description;
    std::string version;     // the version the build step stored, else empty
    std::uint64_t size = 0;  // file size in bytes
    std::string modified;    // the file's last change, "yyyy-mm-dd hh:nn:ss" local time
    std::string path;        // the folder, without a trailing "/"
};

// The modules of this process, sorted by handle: every loaded ELF object that has a file.
std::vector<ModuleRecord> LoadedModules();

// A module file's modification time as the modules table writes it: local time,
// "yyyy-mm-dd hh:nn:ss"; empty when the time cannot be converted.
std::string ModuleFileTime(std::time_t when);

// The modules section: the table of `modules` when `listed` (`ReportFlags` 0x10), else the
// caption alone.
std::string ModulesSectionText(const std::vector<ModuleRecord>& modules, const ReportTexts& texts,
                               bool listed);

}  // namespace rudevudid::capture
