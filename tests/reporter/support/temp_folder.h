#pragma once

#include <string>

namespace rudevudid::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, ending in "/".
    const std::string& Path() const { return path_; }

    // Writes `content` (bytes) to the file `name` inside the folder, creating subfolders, and
    // returns the file's path.
    std::string Write(const std::string& name, const std::string& content) const;

  private:
    std::string path_;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);

}  // namespace rudevudid::testing
