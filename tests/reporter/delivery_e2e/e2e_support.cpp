#include "reporter/delivery_e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace rudevudid::e2e {

using rudevudid::testing::ReadAll;

rudevudid::testing::ProcessResult FailingRun::Run(const std::vector<std::string>& options,
                                                  const std::string& what,
                                                  std::map<std::string, std::string> environment) {
    return Start(options, what, std::move(environment)).Wait(180);
}

rudevudid::testing::ChildProcess FailingRun::Start(
    const std::vector<std::string>& options, const std::string& what,
    std::map<std::string, std::string> environment,
    const std::optional<rudevudid::testing::UserIdentity>& user) {
    std::filesystem::create_directories(TempFolder());
    std::vector<std::string> arguments = {"LogFile=" + LogFile(), "LogEnabled=1"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(what);
    environment.emplace("TMPDIR", TempFolder());
    // The report's private folder is then made in TMPDIR, where the tests look for what is left.
    environment.emplace("XDG_RUNTIME_DIR", "");
    environment.emplace("DISPLAY", "");
    environment.emplace("WAYLAND_DISPLAY", "");
    // The tests reach their servers on 127.0.0.1 only, whatever proxy the machine names.
    for (const char* proxy :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.emplace(proxy, "");
    }
    return rudevudid::testing::ChildProcess(FAIL_PROGRAM, arguments, folder.Path(), environment,
                                            user);
}

std::vector<std::string> FailingRun::LeftInTemp() const {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(TempFolder())) {
        left.push_back(entry.path().filename());
    }
    return left;
}

std::map<std::string, std::string> ArchiveEntries(const std::string& archive,
                                                  const std::string& scratchFolder) {
    const std::string out = scratchFolder + "entries/";
    std::filesystem::create_directories(out);
    const std::string path = scratchFolder + "received.zip";
    std::ofstream(path, std::ios::binary) << archive;
    const auto result = rudevudid::testing::RunProcess(
        "/usr/bin/python3",
        {"-c",
         "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "for n in z.namelist(): open(sys.argv[2] + n, 'wb').write(z.read(n))\n",
         path, out},
        scratchFolder);
    EXPECT_EQ(result.status, 0) << result.errors;
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        entries[entry.path().filename()] = ReadAll(entry.path());
    }
    return entries;
}

}  // namespace rudevudid::e2e
