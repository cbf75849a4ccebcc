#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// The fields of a /proc/<pid>/stat (or task/<tid>/stat) line that the report shows. Fields are
// counted as proc(5) counts them; one that is missing or not a number reads as 0.
struct ProcStat {
    std::string command;       // 2: the command name, without its parentheses
    long nice = 0;             // 19
    long threads = 0;          // 20
    long long startTicks = 0;  // 22: clock ticks after the system's boot
    long policy = 0;           // 41: the scheduling policy
};

// "pid (comm) state ...". The command name is the program's to choose and may hold blanks and
// parentheses of its own, so it ends at the line's last ')'. Nothing when the line has no
// command name in parentheses.
std::optional<ProcStat> ParseProcStat(std::string_view line);

// The stat file at `path` (e.g. "/proc/self/stat"); nothing when it cannot be read.
std::optional<ProcStat> ReadProcStat(const std::string& path);

}  // namespace rudevudid::capture
