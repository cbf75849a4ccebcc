#pragma once

#include <string>

namespace rudevudid::delivery {

// The environment variable that names the companion program outright (tests, installations
// that keep it elsewhere).
inline constexpr const char* kCompanionVariable = "RUDEVUDID_UI";
inline constexpr const char* kCompanionName = "rudevudid-ui";

// Where the dialog companion is: the file that kCompanionVariable names, when set; else
// `rudevudid-ui` beside the program file (/proc/self/exe), then in the folders of PATH. Only
// executable regular files count. Empty when there is none.
std::string FindCompanion();

// The same search with its inputs given: `named` (the variable's value, may be empty), the
// program's folder and PATH.
std::string FindCompanionIn(const std::string& named, const std::string& programFolder,
                            const std::string& path);

}  // namespace rudevudid::delivery
