/*
 * Reads archives with independent tools, Python's zipfile and the unzip program, so tests can
 * compare entries, attributes and contents with what those tools see. RunReader writes the
 * embedded script into the work folder, runs it with python3, and parses one tab-separated line
 * per entry. A non-zero status fails the calling test. LocalDosTime gives the time a file's entry
 * is expected to carry.
 */
#include "archive_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery::testing {

namespace {

// Prints "name\ttime\tmethod\tencrypted\tsize\tmade on\tmode\tflags" per entry, and with an
// output folder writes each entry's content to <out>/<index>; otherwise reads every entry
// through (testzip). Either way each entry's CRC-32 is checked.
constexpr const char* kReader = R"(
import sys, zipfile
archive, password, out = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
with zipfile.ZipFile(archive) as z:
    if password:
        z.setpassword(password)
    if not out and z.testzip() is not None:
        sys.exit(3)
    for index, info in enumerate(z.infolist()):
        if out:
            open('%s/%d' % (out, index), 'wb').write(z.read(info))
        t = info.date_time
        print('%s\t%04d-%02d-%02d %02d:%02d:%02d\t%d\t%d\t%d\t%d\t%d\t%d' % (
            (info.filename,) + t + (info.compress_type, info.flag_bits & 1, info.file_size,
            info.create_system, info.external_attr >> 16, info.flag_bits)))
)";

// With keepContents, the script writes entry i to python-out/i, and the loop reads it back by the
// number of entries parsed so far, so the line order must match the script's infolist order.
std::vector<ZipEntry> RunReader(const std::string& archive, const std::string& password,
                                const std::string& workFolder, bool keepContents) {
    const std::string script = workFolder + "read_zip.py";
    // An empty out argument makes the script run testzip instead of extracting; a failed testzip
    // exits with status 3.
    const std::string out = keepContents ? workFolder + "python-out" : "";
    if (keepContents) {
        ::mkdir(out.c_str(), 0700);
    }
    // The script file is truncated and rewritten on each call.
    std::ofstream(script) << kReader;
    const auto result = rudevudid::testing::RunProcess(
        "/usr/bin/python3", {script, archive, password, out}, workFolder, {}, 300);
    // A failed run is recorded as a test failure, but parsing goes on with whatever output came.
    EXPECT_EQ(result.status, 0) << result.errors;
    std::vector<ZipEntry> entries;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        ZipEntry entry;
        std::istringstream fields(line);
        std::string method;
        std::string encrypted;
        // The first four fields are split on tabs; the last four numbers are read with >>, which
        // treats tabs as whitespace.
        std::getline(fields, entry.name, '\t');
        std::getline(fields, entry.time, '\t');
        std::getline(fields, method, '\t');
        std::getline(fields, encrypted, '\t');
        fields >> entry.size >> entry.madeOn >> entry.mode >> entry.flags;
        entry.method = std::stoi(method);
        entry.encrypted = encrypted == "1";
        if (keepContents) {
            entry.content = rudevudid::testing::ReadAll(out + "/" + std::to_string(entries.size()));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

std::vector<ZipEntry> ReadWithPython(const std::string& archive, const std::string& password,
                                     const std::string& workFolder) {
    return RunReader(archive, password, workFolder, true);
}

std::vector<ZipEntry> ListWithPython(const std::string& archive, const std::string& password,
                                     const std::string& workFolder) {
    return RunReader(archive, password, workFolder, false);
}

int TestWithUnzip(const std::string& archive, const std::string& password) {
    std::vector<std::string> arguments{"-t"};
    if (!password.empty()) {
        arguments.insert(arguments.end(), {"-P", password});
    }
    arguments.push_back(archive);
    // Runs from / and answers unzip's status, where 0 means every entry tested good.
    return rudevudid::testing::RunProcess("/usr/bin/unzip", arguments, "/", {}, 300).status;
}

int ExtractWithUnzip(const std::string& archive, const std::string& password,
                     const std::string& folder) {
    // -o overwrites existing files without asking, and -q keeps unzip's listing out of the output.
    std::vector<std::string> arguments{"-o", "-q"};
    if (!password.empty()) {
        arguments.insert(arguments.end(), {"-P", password});
    }
    arguments.insert(arguments.end(), {archive, "-d", folder});
    return rudevudid::testing::RunProcess("/usr/bin/unzip", arguments, "/", {}, 300).status;
}

std::string LocalDosTime(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    std::tm local{};
    ::localtime_r(&info.st_mtime, &local);
    // DOS time keeps seconds in two-second steps, so an odd second is rounded down; for example,
    // 47 seconds becomes 46.
    local.tm_sec -= local.tm_sec % 2;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace rudevudid::delivery::testing
