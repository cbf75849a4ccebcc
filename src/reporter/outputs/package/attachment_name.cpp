/*
 * Builds the name a file is sent under by putting the optional computer and time suffixes between
 * its stem and its extension.
 */
#include "reporter/outputs/package/attachment_name.h"

#include "reporter/config/options/module_options.h"
#include "reporter/config/storage/file_places.h"

namespace rudevudid::delivery {

std::string AttachmentName(std::string_view path, uint16_t sendFlags, std::time_t exceptionTime,
                           std::string_view computerName) {
    std::string name = capture::FileNamePart(path);
    const std::string extension = capture::FileExtension(name);
    // The stem is everything before the extension; with no extension it is the whole name, so
    // "notes" with only the computer flag and the name A becomes "notes__A".
    std::string stem = name.substr(0, name.size() - extension.size());
    if ((sendFlags & capture::kSendNameWithComputer) != 0) {
        stem += "__";
        stem += computerName;
    }
    if ((sendFlags & capture::kSendNameWithTime) != 0) {
        std::tm local{};
        ::localtime_r(&exceptionTime, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
        stem += "__";
        stem += stamp;
    }
    return stem + extension;
}

std::string AttachmentName(std::string_view path, uint16_t sendFlags, std::time_t exceptionTime) {
    return AttachmentName(path, sendFlags, exceptionTime, capture::ComputerNameForFiles());
}

}  // namespace rudevudid::delivery
