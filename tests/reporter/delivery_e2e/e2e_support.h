#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::e2e {

// One run of the failing program in its own temporary folder (TMPDIR) with the reporter's
// log in it; headless unless the environment names a display.
struct FailingRun {
    rudevudid::testing::TempFolder folder;

    std::string TempFolder() const { return folder.Path() + "tmp/"; }
    std::string LogFile() const { return folder.Path() + "counter.rdl"; }

    rudevudid::testing::ProcessResult Run(const std::vector<std::string>& options,
                                          const std::string& what,
                                          std::map<std::string, std::string> environment = {});

    // Starts the program as Run does without waiting for it (Wait(180) ends it as Run would):
    // for programs failing at the same moment, or for one run as another `user`.
    rudevudid::testing::ChildProcess Start(
        const std::vector<std::string>& options, const std::string& what,
        std::map<std::string, std::string> environment = {},
        const std::optional<rudevudid::testing::UserIdentity>& user = std::nullopt);

    // What the delivery left in the temporary folder (nothing, once it has ended).
    std::vector<std::string> LeftInTemp() const;
};

// The entries of a ZIP archive as Python's zipfile reads them: name and content.
std::map<std::string, std::string> ArchiveEntries(const std::string& archive,
                                                  const std::string& scratchFolder);

}  // namespace rudevudid::e2e
