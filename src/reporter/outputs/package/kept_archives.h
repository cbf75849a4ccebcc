#pragma once

#include <string>

namespace rudevudid::delivery {

// How many archives of failed deliveries stay in the log's folder.
inline constexpr int kKeptArchiveCount = 10;

// Keeps the archive of a failed delivery (BehaviourFlags 0x20): moves `archivePath` into the
// folder of `logFileName` under `attachmentName` (replacing a file of that name; copied and
// then removed when the two folders lie on different file systems), then deletes all but the
// last kKeptArchiveCount "*.zip" files of that folder in name order. Answers the kept file's
// path, or empty when there was no archive or it could not be moved (the archive then stays
// where it was). Never throws.
std::string KeepFailedArchive(const std::string& archivePath, const std::string& attachmentName,
                              const std::string& logFileName);

}  // namespace rudevudid::delivery
