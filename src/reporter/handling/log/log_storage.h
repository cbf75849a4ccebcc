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
// exists but cannot be read, or is no regular file (a FIFO is never waited on), throws
// LogFileError ("Cannot open file").
std::optional<std::string> ReadLogContent(const std::string& path);

// Replaces the content of the file at `path` by `content` so that the file always holds either
// its old or its new content: the text goes to a new temporary file beside it, reaches the
// disk, and is renamed over the log. Missing folders of `path` are made. An existing file keeps
// its permissions. A symbolic link at `path` made by this process's user or root is followed
// (the file is replaced where it lies and the link stays); one made by anybody else is refused,
// and so is anything in the log's place that is no regular file. Throws LogFileError ("Cannot
// create file") when any step fails or is refused; the old file is then untouched.
void ReplaceLogContent(const std::string& path, const std::string& content);

}  // namespace rudevudid::capture
