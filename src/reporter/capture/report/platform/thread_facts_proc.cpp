#include <errno.h>

#include <fstream>
#include <sstream>
#include <string>

#include "reporter/capture/report/stack_table_entries.h"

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
    std::ifstream file("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    // After the command name, counted from 3: nice is field 19, the policy field 41.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    int nice = 0;
    int policy = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 19) {
            nice = std::stoi(field);
        } else if (number == 41) {
            policy = std::stoi(field);
            break;
        }
    }
    return {ThreadPriorityName(policy, nice), ThreadClassName(threadId)};
}

}  // namespace rudevudid::capture
