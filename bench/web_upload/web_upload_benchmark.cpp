// One plain upload of a file, the way the reporter sends its archive: used by
// bench/web_upload.sh against the curl command sending the same file to the same server.
//
// Usage: web_upload_benchmark FILE PORT PATH   (the server on 127.0.0.1)
#include <cstdio>
#include <string>

#include "reporter/outputs/web/web_upload.h"

int main(int argc, char** argv) {
    using namespace rudevudid::delivery;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE PORT PATH\n", argv[0]);
        return 2;
    }
    std::size_t notifications = 0;
    const UploadResult result =
        UploadHttp("127.0.0.1", static_cast<std::uint16_t>(std::stoi(argv[2])), argv[3], "", "",
                   false, {}, UploadFiles{{"BugReport.zip"}, {argv[1]}}, InternetProxy{},
                   [&](int, std::size_t, std::size_t) { ++notifications; });
    if (result.code != 0) {
        std::fprintf(stderr, "upload failed: %d %s\n", result.code, result.errorText.c_str());
        return 1;
    }
    std::fprintf(stderr, "%zu progress notifications\n", notifications);
    return 0;
}
