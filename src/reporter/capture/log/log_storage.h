#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace rudevudid::capture {

// A log file that cannot be opened, read, created or written. The message is one of
// "Cannot open file "<name>". <reason>" and "Cannot create file "<name>". <reason>".
class LogFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole content of the file at `path`, or nothing when there is no such file. A file that
// exists but cannot be read throws LogFileError ("Cannot open file").
std::optional<std::string> ReadLogContent(const std::string& path);

// Replaces the content of the file at `path` by `content` so that the file always holds either
// its old or its new content: the text goes to a temporary file beside it, reaches the disk, and
// is renamed over the log. Missing folders of `path` are made. An existing file keeps its
// permissions. Throws LogFileError
// ("Cannot create file") when any step fails; the old file is then untouched.
void ReplaceLogContent(const std::string& path, const std::string& content);

}  // namespace rudevudid::capture
