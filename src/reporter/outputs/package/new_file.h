#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// The files of a report are always files that the reporter has just made: a name that someone
// else took first (a file, a symbolic link, a FIFO) is never opened, read or written through.

// Creates `path` as a new file open for writing, readable and writable by the user alone
// (0600), close-on-exec. Answers the descriptor, or -1 (errno set) when anything at all has
// that name already or the file cannot be made.
int CreateNewFile(const std::string& path);

// Writes a new file at `path` through `fill`, after removing whatever had that name (removing a
// link never touches what it points to). `fill` answers whether everything was written. False,
// and no file, when the file cannot be made or written whole: a half report must not be
// delivered.
bool ReplaceWithNewFile(const std::string& path, const std::function<bool(std::FILE*)>& fill);

// The same with the bytes `content`.
bool ReplaceWithNewFile(const std::string& path, std::string_view content);

}  // namespace rudevudid::delivery
