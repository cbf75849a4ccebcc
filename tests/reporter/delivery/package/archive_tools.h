#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rudevudid::delivery::testing {

// One entry of an archive as Python's zipfile reads it.
struct ZipEntry {
    std::string name;
    std::string time;  // "YYYY-MM-DD HH:MM:SS" of the entry's DOS date and time
    int method = -1;
    bool encrypted = false;
    std::string content;
    uint64_t size = 0;
    int madeOn = -1;     // the host system of "made by" (3: Unix)
    unsigned mode = 0;   // the Unix mode in the external attributes
    unsigned flags = 0;  // the general purpose bits
};

// The entries of `archive` read with /usr/bin/python3's zipfile (with `password` when not
// empty); fails the test and answers nothing when the archive cannot be read.
std::vector<ZipEntry> ReadWithPython(const std::string& archive, const std::string& password,
                                     const std::string& workFolder);

// The same without the contents, for archives too large to hold: every entry is still read
// through and its CRC-32 checked.
std::vector<ZipEntry> ListWithPython(const std::string& archive, const std::string& password,
                                     const std::string& workFolder);

// The status of `unzip -t` (with -P when a password is given) on the archive.
int TestWithUnzip(const std::string& archive, const std::string& password);

// Extracts the archive with Debian's unzip into `folder`; answers unzip's status.
int ExtractWithUnzip(const std::string& archive, const std::string& password,
                     const std::string& folder);

// The file's last-write time as local DOS time rounded down to two seconds, in the form of
// ZipEntry::time.
std::string LocalDosTime(const std::string& path);

}  // namespace rudevudid::delivery::testing
