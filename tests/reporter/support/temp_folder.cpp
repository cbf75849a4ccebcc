/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp and deletes
 * it, with everything in it, on destruction. Write and ReadAll move whole files of bytes in and
 * out of it.
 */
#include "reporter/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rudevudid::testing {

TempFolder::TempFolder() {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "rudevudid-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer it is given, so it works on a copy and the pattern
    // stays intact for the error message.
    std::string name = pattern;
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    }
    // The trailing slash lets Write join names by plain concatenation.
    path_ = name + "/";
}

TempFolder::~TempFolder() {
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& content) const {
    const std::filesystem::path file = path_ + name;
    // Creates any folders named in `name`; for example, "a/b.txt" creates "a" first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace rudevudid::testing
