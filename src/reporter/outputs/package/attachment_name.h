#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// The name under which a file is sent (mail parts, upload form names, FTP remote names, kept
// archives): the file's name without folder; with SendFlags 0x0200 "__" and `computerName`
// go before the extension, then with SendFlags 0x0100 "__" and the exception's local time as
// "yyyymmddhhnnss". A PC01 failure at 2024-01-31 23:59:59 sends "BugReport.zip" as
// "BugReport__PC01__20240131235959.zip". The extension is the last component's part from its
// last "."; without one the suffixes are appended.
std::string AttachmentName(std::string_view path, uint16_t sendFlags, std::time_t exceptionTime,
                           std::string_view computerName);

// The same with the computer's name as the reporter writes it into file names
// (ComputerNameForFiles: at most 15 characters).
std::string AttachmentName(std::string_view path, uint16_t sendFlags, std::time_t exceptionTime);

}  // namespace rudevudid::delivery
