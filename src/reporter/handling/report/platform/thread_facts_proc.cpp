#include <errno.h>

#include <fstream>
#include <string>

#include "reporter/base/platform/proc_stat.h"
#include "reporter/handling/report/stack_table_entries.h"

namespace rudevudid::capture {
namespace {

// The kernel keeps at most 15 characters of a thread's name.
constexpr std::size_t kThreadNameLength = 15;

// Linux threads have no class: the headers show the name the program gave the thread
// (pthread_setname_np), and nothing for a thread that still carries the name every thread
// inherits, the program's own.
std::string ThreadClassName(std::uint32_t threadId) {
    std::ifstream file("/proc/self/task/" + std::to_string(threadId) + "/comm");
    std::string name;
    std::getline(file, name);
    const std::string programName =
        std::string(program_invocation_short_name).substr(0, kThreadNameLength);
    return name == programName ? std::string() : name;
}

}  // namespace

ThreadFacts ProcessThreadFacts(std::uint32_t threadId) {
    const std::optional<ProcStat> stat =
        ReadProcStat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    if (!stat) {
        return {};
    }
    return {ThreadPriorityName(static_cast<int>(stat->policy), static_cast<int>(stat->nice)),
            ThreadClassName(threadId)};
}

}  // namespace rudevudid::capture
