/*
 * Finds a module's separate debug file on this machine for libdwfl. It first uses libdwfl's own
 * build-id search, then tries the `.gnu_debuglink` name under each folder of a search path. A
 * candidate counts only when it is not the module's own file. It must also match the module by
 * build id or, when the module has none, by the CRC-32 checksum stored with the link.
 */
#include "reporter/capture/debug/platform/debug_file_search_libdw.h"

#include <elfutils/libdwelf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <string_view>

namespace rudevudid::capture {
namespace {

// libdwfl's own default: beside the file, its ".debug" folder, and /usr/lib/debug.
constexpr const char* kDefaultSearchPath = ":.debug:/usr/lib/debug";

// Both ids must be present and equal in length and bytes. A candidate that libelf cannot open
// never matches.
bool SameBuildId(Dwfl_Module* module, int descriptor) {
    const unsigned char* wanted = nullptr;
    GElf_Addr address = 0;
    const int wantedLength = dwfl_module_build_id(module, &wanted, &address);
    Elf* elf = elf_begin(descriptor, ELF_C_READ_MMAP, nullptr);
    if (elf == nullptr) {
        return false;
    }
    const void* found = nullptr;
    const ssize_t foundLength = dwelf_elf_gnu_build_id(elf, &found);
    const bool same = foundLength == wantedLength && foundLength > 0 &&
                      std::memcmp(found, wanted, static_cast<std::size_t>(foundLength)) == 0;
    elf_end(elf);
    return same;
}

bool SameChecksum(int descriptor, GElf_Word checksum) {
    uLong sum = crc32(0, nullptr, 0);
    unsigned char buffer[1 << 16];
    ssize_t got = 0;
    off_t at = 0;
    // The whole file is summed in 64 KiB reads. A read error ends the loop with got below zero and
    // rejects the file.
    while ((got = pread(descriptor, buffer, sizeof buffer, at)) > 0) {
        sum = crc32(sum, buffer, static_cast<uInt>(got));
        at += got;
    }
    return got == 0 && sum == checksum;
}

// Opens `candidate` when it is the module's debug file and not the module itself.
int OpenMatching(Dwfl_Module* module, const std::string& candidate, const struct stat& moduleFile,
                 bool checkChecksum, GElf_Word checksum) {
    const int descriptor = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    struct stat status {};
    // A candidate with the module's own device and inode is the module itself. A failed fstat
    // rejects the file the same way.
    const bool itself = fstat(descriptor, &status) != 0 ||
                        (status.st_dev == moduleFile.st_dev && status.st_ino == moduleFile.st_ino);
    const unsigned char* id = nullptr;
    GElf_Addr address = 0;
    // A '-' search entry turns off only the checksum test. A module with a build id is always
    // compared by build id.
    const bool matches = !itself && (dwfl_module_build_id(module, &id, &address) > 0
                                         ? SameBuildId(module, descriptor)
                                         : !checkChecksum || SameChecksum(descriptor, checksum));
    if (!matches) {
        close(descriptor);
        return -1;
    }
    // On success the open descriptor passes to the caller.
    return descriptor;
}

int FindByDebugLink(Dwfl_Module* module, std::string_view searchPath, const char* fileName,
                    const char* debugLink, GElf_Word checksum, char** debugFileName) {
    struct stat moduleFile {};
    if (fileName == nullptr || debugLink == nullptr || stat(fileName, &moduleFile) != 0) {
        return -1;
    }
    const std::string_view file(fileName);
    // The module's folder with its trailing '/'. A bare file name gives an empty folder, since
    // npos + 1 is 0.
    const std::string folder(file.substr(0, file.find_last_of('/') + 1));
    while (!searchPath.empty()) {
        const std::size_t end = std::min(searchPath.find(':'), searchPath.size());
        std::string_view entry = searchPath.substr(0, end);
        searchPath.remove_prefix(std::min(end + 1, searchPath.size()));
        bool checkChecksum = true;
        if (!entry.empty() && (entry.front() == '+' || entry.front() == '-')) {
            checkChecksum = entry.front() == '+';
            entry.remove_prefix(1);
        }
        std::string candidate;
        // For "/usr/bin/app" with link "app.debug", the default path yields "/usr/bin/app.debug",
        // "/usr/bin/.debug/app.debug" and "/usr/lib/debug/usr/bin/app.debug".
        if (entry.empty()) {
            candidate = folder;
        } else if (entry.front() == '/') {
            candidate =
                std::string(entry) + (folder.empty() || folder.front() != '/' ? "/" : "") + folder;
        } else {
            candidate = folder + std::string(entry) + "/";
        }
        candidate += debugLink;
        const int descriptor = OpenMatching(module, candidate, moduleFile, checkChecksum, checksum);
        if (descriptor >= 0) {
            *debugFileName = strdup(candidate.c_str());
            return descriptor;
        }
    }
    return -1;
}

}  // namespace

int FindLocalDebugFile(Dwfl_Module* module, void** userData, const char* moduleName,
                       Dwarf_Addr base, const char* fileName, const char* debugLink,
                       GElf_Word debugLinkChecksum, char** debugFileName) {
    const int descriptor = dwfl_build_id_find_debuginfo(
        module, userData, moduleName, base, fileName, debugLink, debugLinkChecksum, debugFileName);
    if (descriptor >= 0) {
        return descriptor;
    }
    // A search path passed through userData replaces the default one.
    const char* searchPath = userData != nullptr && *userData != nullptr
                                 ? static_cast<const char*>(*userData)
                                 : kDefaultSearchPath;
    return FindByDebugLink(module, searchPath, fileName, debugLink, debugLinkChecksum,
                           debugFileName);
}

}  // namespace rudevudid::capture
