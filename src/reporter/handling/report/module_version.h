#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// A module's version is what its build step stored (rdstore --version): the text of an ELF
// section of this name in the module's file, beside the stored block, as a version resource
// lies beside a program's other resources. It is read from the file, never loaded into memory.
inline constexpr char kModuleVersionSectionName[] = "RDVERSION";

// The longest version text that is taken; a longer section is no version of ours.
inline constexpr std::size_t kMaxModuleVersionLength = 64;

// Whether `text` can be a module's version: 1 to kMaxModuleVersionLength printable characters,
// one line.
bool IsModuleVersionText(std::string_view text);

// The version stored in the module file `fileName`; empty when the file has none, cannot be
// read, or holds something that is no single line of printable text. Never throws.
std::string StoredModuleVersion(const std::string& fileName);

}  // namespace rudevudid::capture
