// The processes of the system from /proc: what any user may read of them.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "reporter/base/platform/proc_stat.h"
#include "reporter/handling/report/processes_section.h"

namespace rudevudid::capture {
namespace {

// Returns the link target, or empty when it cannot be read, as for another user's process without
// permission.
std::string ReadLink(const std::string& path) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Fills name, priority and threads from /proc/<pid>/stat.
bool ReadStat(const std::string& folder, ProcessRecord& process) {
    const std::optional<ProcStat> stat = ReadProcStat(folder + "/stat");
    if (!stat) {
        return false;
    }
    process.name = stat->command;
    // Policies 1 and 2 are the real-time ones, SCHED_FIFO and SCHED_RR; the nice value is passed
    // alongside.
    constexpr long kFifo = 1, kRoundRobin = 2;
    process.priority = ProcessPriorityName(stat->policy == kFifo || stat->policy == kRoundRobin,
                                           static_cast<int>(stat->nice));
    process.threads = static_cast<int>(stat->threads);
    return true;
}

}  // namespace

std::vector<ProcessRecord> RunningProcesses() {
    std::vector<ProcessRecord> processes;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return processes;
    }
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Only entries whose whole name is a positive number are processes; names such as "self"
        // or "sys" are skipped.
        if (*end != '\0' || id <= 0) {
            continue;
        }
        const std::string folder = std::string("/proc/") + entry->d_name;
        ProcessRecord process;
        process.id = static_cast<int>(id);
        if (!ReadStat(folder, process)) {
            continue;  // ended meanwhile
        }
        const std::string executable = ReadLink(folder + "/exe");
        // When the exe link can be read, it gives the full file name and folder; otherwise the
        // name from stat stays and the path stays empty.
        if (!executable.empty() && executable.front() == '/') {
            const std::size_t slash = executable.find_last_of('/');
            process.name = executable.substr(slash + 1);
            process.path = slash == 0 ? "/" : executable.substr(0, slash);
        }
        unsigned long long pages = 0, resident = 0;
        if (std::sscanf(ReadFirstLine(folder + "/statm").c_str(), "%llu %llu", &pages, &resident) ==
            2) {
            // The second field of statm counts resident pages, and times the page size gives
            // bytes; 2500 pages of 4096 bytes make 10240000.
            process.memory = resident * static_cast<unsigned long long>(pageSize);
        }
        processes.push_back(std::move(process));
    }
    ::closedir(proc);
    // readdir returns entries in no set order, so the list is sorted by process id.
    std::sort(processes.begin(), processes.end(),
              [](const ProcessRecord& a, const ProcessRecord& b) { return a.id < b.id; });
    return processes;
}

}  // namespace rudevudid::capture
