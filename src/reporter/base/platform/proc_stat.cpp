/*
 * Turns one line of a proc stat file into a ProcStat. The command name is cut out between the
 * first '(' and the last ')', and the blank-separated fields after it are counted from 3, of which
 * only 19, 20, 22 and 41 are kept. ReadProcStat reads a file's first line and hands it to the
 * parser.
 */
#include "reporter/base/platform/proc_stat.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rudevudid::capture {

std::optional<ProcStat> ParseProcStat(std::string_view line) {
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    ProcStat stat;
    stat.command = std::string(line.substr(open + 1, close - open - 1));
    std::istringstream fields{std::string(line.substr(close + 1))};
    std::string field;
    // The loop stops after field 41 or when the line runs out, so a short line leaves later fields
    // at 0; strtol gives 0 for a field that is not a number.
    for (int number = 3; number <= 41 && fields >> field; ++number) {
        const char* text = field.c_str();
        switch (number) {
            case 19:
                stat.nice = std::strtol(text, nullptr, 10);
                break;
            case 20:
                stat.threads = std::strtol(text, nullptr, 10);
                break;
            case 22:
                stat.startTicks = std::strtoll(text, nullptr, 10);
                break;
            case 41:
                stat.policy = std::strtol(text, nullptr, 10);
                break;
            default:
                break;
        }
    }
    return stat;
}

std::optional<ProcStat> ReadProcStat(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    return ParseProcStat(line);
}

}  // namespace rudevudid::capture
