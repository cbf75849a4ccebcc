#include <fstream>
#include <sstream>
#include <string>

#include "reporter/capture/report/stack_table_entries.h"

namespace rudevudid::capture {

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
    return {ThreadPriorityName(policy, nice), {}};
}

}  // namespace rudevudid::capture
