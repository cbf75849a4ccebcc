// The program's own facts: start time, file, parameters, and who runs it.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "reporter/base/platform/proc_stat.h"
#include "reporter/handling/report/report_format.h"
#include "reporter/handling/report/system_facts.h"

namespace rudevudid::capture {
namespace {

std::string ReadWhole(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The boot time of the system in seconds since the epoch ("btime" of /proc/stat), or 0.
long long BootTime() {
    std::istringstream stat(ReadWhole("/proc/stat"));
    std::string key;
    long long value = 0;
    while (stat >> key) {
        if (key == "btime" && stat >> value) {
            return value;
        }
    }
    return 0;
}

// The process's start in seconds since the epoch, or 0: its stat counts clock ticks since boot.
std::time_t StartTime() {
    const std::optional<ProcStat> stat = ReadProcStat("/proc/self/stat");
    const long long boot = BootTime();
    if (!stat || boot == 0) {
        return 0;
    }
    return static_cast<std::time_t>(boot + stat->startTicks / ::sysconf(_SC_CLK_TCK));
}

// Every parameter after the program's name, each in double quotes, separated by one blank.
std::string Parameters() {
    const std::string commandLine = ReadWhole("/proc/self/cmdline");
    std::string parameters;
    std::size_t start = commandLine.find('\0');
    while (start != std::string::npos && start + 1 < commandLine.size()) {
        const std::size_t end = commandLine.find('\0', start + 1);
        if (!parameters.empty()) {
            parameters.push_back(' ');
        }
        parameters.append("\"").append(commandLine, start + 1, end - start - 1).append("\"");
        start = end;
    }
    return parameters;
}

}  // namespace

void GatherProcessFacts(GeneralFacts& facts, std::time_t exceptionTime) {
    const std::time_t start = StartTime();
    if (start != 0) {
        facts.startDate = ReportDate(start);
        facts.upTime = ReportDuration(exceptionTime - start);
    }
    facts.exceptionDate = ReportDate(exceptionTime);
    char executable[4096];
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        const std::string path(executable, static_cast<std::size_t>(length));
        facts.nameDescription = path.substr(path.find_last_of('/') + 1);
    }
    facts.parameters = Parameters();
}

void GatherUserFacts(GeneralFacts& facts) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        facts.userId = entry.pw_name;
        const std::string gecos = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
        facts.userName = gecos.substr(0, gecos.find(','));
    }
    std::istringstream status(ReadWhole("/proc/self/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("CapEff:")) {
            facts.privileges = CapabilityNames(std::strtoull(line.c_str() + 7, nullptr, 16));
        }
    }
}

}  // namespace rudevudid::capture
