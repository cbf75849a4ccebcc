#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// The variables that the handling of an exception publishes for the texts and the listeners
// ("_MainModuleName" ... "_BugReport", "_LineBreak"). They are kept in the reporter's own table
// rather than in the process environment: setenv while other threads of the program call getenv
// can hand those threads a freed or half-written environment, and the reporter cannot stop them.
// ExpandEnvironmentStrings reads this table before the environment. Thread-safe; not for signal
// handlers (a mutex and allocation).

// Sets `name` to `value` in the table, replacing an earlier value.
void SetReportVariable(std::string_view name, std::string value);

// The value of `name` in the table, or nothing when the handling has not set it.
std::optional<std::string> ReportVariable(std::string_view name);

}  // namespace rudevudid::capture
