/*
 * Builds and sends the web route's plain uploads. PlainUploadBody assembles a multipart body from
 * the custom fields and the files that exist. PostWithProgress posts that body with progress
 * hooks, and UploadHttp wraps it with the target, authorization and proxy. UploadFtp stores each
 * existing file with one FTP put per file. Both report progress through UploadProgress as steps 0,
 * 1 and 2, and return 0 on success, -1 when no internet client opens, or the failing code with its
 * text.
 */
#include "reporter/outputs/web/web_upload.h"

#include <algorithm>
#include <filesystem>

#include "reporter/base/codecs/base64.h"
#include "reporter/outputs/web/form_encoding.h"

namespace rudevudid::delivery {

namespace {

// Both HTTP and FTP write in blocks of this size, so each progress step 2 follows one 1024-byte
// block; a smaller value means more callbacks.
constexpr std::size_t kUploadBlock = 1024;

}  // namespace

RequestBody PlainUploadBody(const std::string& boundary, const std::vector<std::string>& fieldNames,
                            const UploadFiles& files) {
    RequestBody body;
    for (const auto& entry : fieldNames) {
        const auto [name, value] = SplitEntry(entry);
        body.AppendText(FieldPart(boundary, name, value));
    }
    // Only pairs present in both vectors are sent; extra names or paths are ignored.
    const std::size_t count = std::min(files.fileNames.size(), files.filePaths.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Each file gets its own part, so a missing file drops its part head as well as its data.
        RequestBody part;
        part.AppendText(
            FilePartHead(boundary, "rd_upload_file_" + std::to_string(i), files.fileNames[i]));
        if (part.AppendFile(files.filePaths[i])) {  // files that do not exist are left out
            // This CRLF closes the file's data before the next boundary line.
            part.AppendText("\r\n");
            body.Append(part);
        }
    }
    body.AppendText(ClosingBoundary(boundary));
    return body;
}

InternetError PostWithProgress(InternetClient& client, HttpRequestSpec request,
                               const RequestBody& body, const UploadProgress& progress,
                               HttpReply& reply) {
    // The length is read once, and every step 2 reports `done` clamped to it.
    const std::size_t length = body.Size();
    const auto notify = [&](int step, std::size_t done) {
        if (progress) {
            progress(step, length, done);
        }
    };
    notify(0, 0);
    request.verb = "POST";
    request.body = &body;
    request.blockSize = kUploadBlock;
    // These hooks capture locals by reference, so they are valid only while SendHttp runs.
    request.onConnected = [&] { notify(1, 0); };
    request.onWritten = [&](std::size_t written) { notify(2, std::min(length, written)); };
    return client.SendHttp(request, reply);
}

UploadResult UploadHttp(const std::string& host, std::uint16_t port, const std::string& path,
                        const std::string& user, const std::string& password, bool secure,
                        const std::vector<std::string>& fieldNames, const UploadFiles& files,
                        const InternetProxy& proxy, const UploadProgress& progress) {
    const auto client = OpenInternetClient();
    if (!client) {
        return {-1, {}};
    }
    const std::string boundary = MakeBoundary();
    const RequestBody body = PlainUploadBody(boundary, fieldNames, files);
    HttpRequestSpec request;
    request.secure = secure;
    request.host = host;
    request.port = port;
    // The path is given without a leading slash, so "upload.php" becomes "/upload.php".
    request.target = "/" + path;
    request.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    // Either value alone sends the header; user "u" with an empty password encodes "u:".
    if (!user.empty() || !password.empty()) {
        request.headers.push_back("Authorization: Basic " +
                                  capture::EncodeBase64(user + ":" + password));
    }
    request.proxy = proxy;
    HttpReply reply;
    // A true InternetError means a transport failure, and its code and text are returned as they
    // are.
    if (const InternetError error = PostWithProgress(*client, request, body, progress, reply)) {
        return {error.code, error.text};
    }
    // Only 200 counts as success; any other status, 2xx included, comes back with its status text.
    if (reply.statusCode == 200) {
        return {0, {}};
    }
    return {reply.statusCode, reply.statusText};
}

UploadResult UploadFtp(const std::string& host, std::uint16_t port, const std::string& directory,
                       const std::string& user, const std::string& password,
                       const UploadFiles& files, const InternetProxy& proxy,
                       const UploadProgress& progress) {
    const std::size_t count = std::min(files.fileNames.size(), files.filePaths.size());
    // With no files, this returns success without opening a client.
    if (count == 0) {
        return {0, {}};
    }
    const auto client = OpenInternetClient();
    if (!client) {
        return {-1, {}};
    }
    // All files are read before step 0 so that `total` is known; the kept index pairs each content
    // with its server name.
    std::vector<std::pair<std::size_t, RequestBody>> existing;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        RequestBody content;
        if (content.AppendFile(files.filePaths[i])) {  // files that do not exist are skipped
            total += content.Size();
            existing.emplace_back(i, std::move(content));
        }
    }
    const auto notify = [&](int step, std::size_t done) {
        if (progress) {
            progress(step, total, done);
        }
    };
    notify(0, 0);

    FtpSessionSpec session{host, port, user, password, proxy, kUploadBlock, {}};
    bool connected = false;
    // The session hook can fire on more than one put; the flag reports step 1 only once.
    session.onConnected = [&] {
        if (!connected) {
            connected = true;
            notify(1, 0);
        }
    };
    // A slash is added only when missing, so "in" becomes "in/" and an empty directory leaves the
    // bare file name.
    const std::string folder =
        directory.empty() || directory.back() == '/' ? directory : directory + "/";
    for (const auto& [i, content] : existing) {
        const InternetError error =
            client->PutFtpFile(session, folder + files.fileNames[i], content,
                               [&](std::size_t written) { notify(2, written); });
        // Files already stored stay on the server when a later one fails.
        if (error) {
            return {error.code, error.text};
        }
    }
    return {0, {}};
}

}  // namespace rudevudid::delivery
