#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rudevudid::delivery {

// One row of a report's modules table.
struct ReportModule {
    std::optional<std::uint64_t> handle;  // the address of its first loadable segment
    std::string name;                     // file name
    std::string folder;
    std::string size;      // the file's size in bytes, as written
    std::string modified;  // "yyyy-mm-dd hh:nn:ss" local time; empty in tables without it

    // The module's file: its folder and name.
    std::string File() const;
};

// The modules of a report's modules table (the modules part of its entry); none when the
// report was written without the table.
std::vector<ReportModule> ReadReportModules(std::string_view modulesPart);

// Whether the code of `module` is the program's own rather than the system's: the main
// program (its file name is `mainName`) and every module outside the system's library folders
// (/lib, /usr/lib and their 32/64-bit twins, /usr/libexec). A frame without a module is not.
bool IsProgramCode(const ReportModule* module, std::string_view mainName);

// The row of the module named `name`, or null.
const ReportModule* FindModule(const std::vector<ReportModule>& modules, std::string_view name);

// An address as the report's tables write it (hexadecimal digits); nothing for other text.
std::optional<std::uint64_t> ReportAddress(std::string_view text);

// "0x" and lower-case hexadecimal digits without leading zeros, as crash services write
// addresses.
std::string SentryAddress(std::uint64_t address);

// The debug image ("type" "elf") of every module with an address: its file, address, and,
// read from the file when that is still the one the report saw (same size and, where the table
// has it, the same modification time), its build id as code id, the debug id derived from it
// and the size of its image.
nlohmann::ordered_json DebugImages(const std::vector<ReportModule>& modules);

}  // namespace rudevudid::delivery
