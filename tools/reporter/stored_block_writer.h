#pragma once

#include <ctime>
#include <string>

#include "reporter/config/storage/stored_block.h"

namespace rudevudid::tools {

// The objcopy of the build (the one CMake found), unless RUDEVUDID_OBJCOPY in the environment
// names another.
std::string DefaultObjcopy();

// Writes `block` into a program file. A program that carries an appended block gets that block
// replaced; any other program gets the block as its RDDATA section, added or replaced with
// objcopy (the section is not loaded into memory: the reporter reads it from the file).
// Throws std::runtime_error with the reason when the file cannot be written.
void WriteStoredBlock(const std::string& program, const capture::StoredBlock& block,
                      const std::string& objcopy);

// Stores `version` as the program's version (the RDVERSION section, module_version.h), replacing
// an earlier one; only for ELF programs, not for those that carry an appended block. Throws
// std::runtime_error when the version is empty, too long or not one line of printable text, or
// when the file cannot be written.
void WriteModuleVersion(const std::string& program, const std::string& version,
                        const std::string& objcopy);

// The build's compilation time: SOURCE_DATE_EPOCH when set (reproducible builds), else now.
std::time_t BuildTime();

}  // namespace rudevudid::tools
