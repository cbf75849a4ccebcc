/*
 * Reads the version text that a module's build step stored in an ELF section of its file, and
 * checks that it is one line of printable text.
 */
#include "reporter/handling/report/module_version.h"

#include <algorithm>

#include "reporter/config/storage/byte_source.h"
#include "reporter/config/storage/elf_section.h"

namespace rudevudid::capture {

bool IsModuleVersionText(std::string_view text) {
    return !text.empty() && text.size() <= kMaxModuleVersionLength &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 32 && c != 127; });
}

std::string StoredModuleVersion(const std::string& fileName) {
    try {
        const auto file = OpenFileByteSource(fileName);
        if (!file) {
            return {};
        }
        const auto section = FindElfSection(*file, kModuleVersionSectionName);
        std::string version;
        // The size is checked before the read, so a section longer than kMaxModuleVersionLength is
        // never read at all.
        if (!section || section->size > kMaxModuleVersionLength ||
            !file->Read(section->offset, static_cast<std::size_t>(section->size), version)) {
            return {};
        }
        return IsModuleVersionText(version) ? version : std::string();
    } catch (const std::exception&) {
        return {};  // a damaged file: no version, like a file without one
    }
}

}  // namespace rudevudid::capture
