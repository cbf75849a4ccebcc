// report_archive_pack ARCHIVE [PASSWORD] -- FILE...: writes the files into ARCHIVE the way a
// report set is packed (deflate level 9, entry times, encryption with a password).
#include <cstdio>
#include <string>

#include "reporter/outputs/package/zip_writer.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE [PASSWORD] -- FILE...\n", argv[0]);
        return 2;
    }
    int first = 2;
    std::string password;
    if (std::string(argv[2]) != "--") {
        password = argv[2];
        first = 3;
    }
    ++first;  // past "--"
    rudevudid::delivery::TZipWriter writer(argv[1], password);
    for (int i = first; i < argc; ++i) {
        const std::string path = argv[i];
        if (!writer.Add(path, path.substr(path.find_last_of('/') + 1))) {
            std::fprintf(stderr, "not added: %s\n", argv[i]);
            return 1;
        }
    }
    return writer.Close() ? 0 : 1;
}
