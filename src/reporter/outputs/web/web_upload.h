#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reporter/outputs/web/platform/internet_client.h"
#include "reporter/outputs/web/request_body.h"

namespace rudevudid::delivery {

// Progress of an upload: step 0 before connecting, 1 once connected, 2 after each block written
// with `done` bytes of `total`.
using UploadProgress = std::function<void(int step, std::size_t total, std::size_t done)>;

// Code 0 is success, -1 means the internet library could not be started, any other value is an
// internet error code (with its text) or the HTTP status (with the status text).
struct UploadResult {
    int code = 0;
    std::string errorText;
};

// The files of an upload: `fileNames[i]` is how `filePaths[i]` is named on the server.
struct UploadFiles {
    std::vector<std::string> fileNames;
    std::vector<std::string> filePaths;
};

// The plain multipart upload: a POST of the custom fields ("name=value" entries) and of every
// file that exists, as "rd_upload_file_<i>", to `path` on the server; answered 200 it succeeded.
// The body is written in blocks of 1024 bytes; the files are read while they are sent. User or
// password go as Basic authorization.
UploadResult UploadHttp(const std::string& host, std::uint16_t port, const std::string& path,
                        const std::string& user, const std::string& password, bool secure,
                        const std::vector<std::string>& fieldNames, const UploadFiles& files,
                        const InternetProxy& proxy, const UploadProgress& progress);

// The same files stored by FTP in `directory` (passive mode, binary), in blocks of 1024 bytes;
// `done` counts the bytes of the file being written. The first failure ends the upload.
UploadResult UploadFtp(const std::string& host, std::uint16_t port, const std::string& directory,
                       const std::string& user, const std::string& password,
                       const UploadFiles& files, const InternetProxy& proxy,
                       const UploadProgress& progress);

// Posts `body` to the server `request` names (its verb, body, block size and hooks are set here),
// reporting steps 0 to 2 through `progress`, and reads the answer into `reply`.
InternetError PostWithProgress(InternetClient& client, HttpRequestSpec request,
                               const RequestBody& body, const UploadProgress& progress,
                               HttpReply& reply);

// The plain upload's body for `boundary`, as UploadHttp sends it.
RequestBody PlainUploadBody(const std::string& boundary, const std::vector<std::string>& fieldNames,
                            const UploadFiles& files);

}  // namespace rudevudid::delivery
