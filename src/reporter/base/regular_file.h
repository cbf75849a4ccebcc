#pragma once

#include <sys/stat.h>

#include <string>

namespace rudevudid::capture {

// Opens `path` for reading, close-on-exec, only when it is a regular file, and without waiting
// on the way: a FIFO or a device put in a file's place must never hold the reporter. Fills
// `status` and answers the descriptor, which the caller closes; -1 with errno set when the file
// cannot be opened or is not a regular file (EINVAL).
int OpenRegularFile(const std::string& path, struct stat& status);

}  // namespace rudevudid::capture
