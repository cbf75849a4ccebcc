// The internet client on libcurl.
#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "reporter/outputs/web/platform/curl_library.h"
#include "reporter/outputs/web/platform/internet_client.h"

namespace rudevudid::delivery {

namespace {

constexpr const char* kAgent = "RudevuDid";

// What curl reads the request body from: the body's pieces in blocks, files read as they are
// sent, with the block notifications.
class BodySource {
  public:
    BodySource(const RequestBody& body, std::size_t blockSize,
               const std::function<void(std::size_t)>& onWritten)
        : body(body), blockSize(blockSize), onWritten(onWritten) {}
    ~BodySource() { CloseFile(); }
    BodySource(const BodySource&) = delete;
    BodySource& operator=(const BodySource&) = delete;

    // Fills `buffer` with up to `room` bytes; CURL_READFUNC_ABORT when a file cannot be read
    // to the size it had when the body was made.
    std::size_t Read(char* buffer, std::size_t room) {
        const std::uint64_t left = body.Size() - written;
        // Whole blocks where curl's buffer allows, so that every notification falls on a block
        // end while curl still moves large pieces.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, left));
        if (want < left && want >= blockSize) {
            want -= want % blockSize;
        }
        std::size_t filled = 0;
        while (filled < want) {
            const RequestBody::Piece& current = body.Pieces()[piece];
            const std::uint64_t pieceSize =
                current.filePath.empty() ? current.text.size() : current.fileSize;
            if (offset == pieceSize) {
                CloseFile();
                ++piece;
                offset = 0;
                continue;
            }
            std::size_t take = static_cast<std::size_t>(
                std::min<std::uint64_t>(want - filled, pieceSize - offset));
            if (current.filePath.empty()) {
                std::memcpy(buffer + filled, current.text.data() + offset, take);
            } else {
                if (file < 0) {
                    file = ::open(current.filePath.c_str(), O_RDONLY | O_CLOEXEC);
                }
                const ssize_t got =
                    file < 0 ? -1
                             : ::pread(file, buffer + filled, take, static_cast<off_t>(offset));
                if (got <= 0) {
                    failed = true;
                    return CURL_READFUNC_ABORT;
                }
                take = static_cast<std::size_t>(got);
            }
            filled += take;
            offset += take;
        }
        const std::uint64_t before = written;
        written += filled;
        if (onWritten) {
            for (std::uint64_t end = (before / blockSize + 1) * blockSize; end < written;
                 end += blockSize) {
                onWritten(static_cast<std::size_t>(end));
            }
            if (filled > 0) {
                onWritten(static_cast<std::size_t>(written));
            }
        }
        return filled;
    }

    // Whether a file of the body could not be read to its size.
    bool Failed() const { return failed; }

  private:
    void CloseFile() {
        if (file >= 0) {
            ::close(file);
            file = -1;
        }
    }

    const RequestBody& body;
    std::size_t blockSize;
    const std::function<void(std::size_t)>& onWritten;
    std::size_t piece = 0;
    std::uint64_t offset = 0;
    std::uint64_t written = 0;
    int file = -1;
    bool failed = false;
};

std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* user) {
    return static_cast<BodySource*>(user)->Read(buffer, size * count);
}

// The response as curl hands it over.
struct ReplySink {
    HttpReply* reply = nullptr;
    std::size_t blockSize = 4096;
    const std::function<void(std::size_t)>* onReceived = nullptr;
    std::size_t maxBodyBytes = kMaxAnswerBytes;
    std::size_t reportedBlocks = 0;
    std::size_t headerBytes = 0;
    std::string lastServerLine;      // FTP: the server's last response line
    const char* tooLarge = nullptr;  // what of the answer passed its bound, when one did
};

static_assert(kMaxAnswerBytes == 8u << 20 && kMaxHeaderBytes == 256u << 10,
              "the texts of the bounds below name them");

// Returning less than it was given makes curl end the transfer.
constexpr std::size_t kStopTransfer = 0;

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<ReplySink*>(user);
    if (size * count > sink.maxBodyBytes - std::min(sink.maxBodyBytes, sink.reply->body.size())) {
        sink.tooLarge = "The server's answer is larger than 8 MB.";
        return kStopTransfer;
    }
    sink.reply->body.append(data, size * count);
    if (sink.onReceived && *sink.onReceived) {
        const std::size_t blocks = sink.reply->body.size() / sink.blockSize;
        for (; sink.reportedBlocks < blocks; ++sink.reportedBlocks) {
            (*sink.onReceived)((sink.reportedBlocks + 1) * sink.blockSize);
        }
    }
    return size * count;
}

std::size_t WriteHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<ReplySink*>(user);
    sink.headerBytes += size * count;
    if (sink.headerBytes > kMaxHeaderBytes) {
        sink.tooLarge = "The server's answer has more than 256 KB of status and header lines.";
        return kStopTransfer;
    }
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (sink.reply == nullptr) {
        if (!line.empty()) {
            sink.lastServerLine = line;
        }
        return size * count;
    }
    // Each response (an interim one, a proxy's) starts again with its status line.
    if (line.rfind("HTTP/", 0) == 0) {
        sink.reply->rawHeaders.clear();
        const auto code = line.find(' ');
        const auto text = code == std::string::npos ? code : line.find(' ', code + 1);
        sink.reply->statusCode = code == std::string::npos ? 0x7FFFFFFF : std::atoi(&line[code]);
        sink.reply->statusText = text == std::string::npos ? "" : line.substr(text + 1);
    }
    if (!line.empty()) {
        sink.reply->rawHeaders += line + "\r\n";
    }
    return size * count;
}

int Prerequest(void* user, char*, char*, int, int) {
    const auto& onConnected = *static_cast<const std::function<void()>*>(user);
    if (onConnected) {
        onConnected();
    }
    return CURL_PREREQFUNC_OK;
}

// Names without a dot are local names, which go to the server directly even when a proxy is set.
bool BypassesProxy(const std::string& host) {
    return host.find('.') == std::string::npos;
}

int CertificateErrorCode(long verifyResult) {
    switch (verifyResult) {
        case 9:   // not yet valid
        case 10:  // expired
            return kErrorCertificateDateInvalid;
        case 2:   // issuer certificate unknown
        case 18:  // self-signed
        case 19:  // self-signed in the chain
        case 20:  // issuer not trusted
        case 21:  // leaf cannot be verified
            return kErrorInvalidCertificateAuthority;
        case 23:
            return kErrorCertificateRevoked;
        case 0:   // the chain is trusted: curl's own check of the name failed
        case 62:  // host name mismatch
            return kErrorCertificateNameInvalid;
        default:
            return kErrorInvalidCertificate;
    }
}

class CurlClient final : public InternetClient {
  public:
    CurlClient(const CurlLibrary& library, CURL* handle) : api(library), curl(handle) {}
    ~CurlClient() override { api.easy_cleanup(curl); }

    InternetError SendHttp(const HttpRequestSpec& request, HttpReply& reply) override {
        api.easy_reset(curl);
        reply = HttpReply{};
        const std::string url = std::string(request.secure ? "https://" : "http://") +
                                request.host + PortText(request.port) + request.target;
        api.easy_setopt(curl, CURLOPT_URL, url.c_str());
        const std::uint64_t bodySize = request.body != nullptr ? request.body->Size() : 0;
        CommonOptions(request.proxy, request.host, bodySize);
        if (request.sessionCookies) {
            // An empty file name starts curl's cookie engine without reading or writing any
            // file; the cookies live in this handle (kept across easy_reset) and die with it.
            api.easy_setopt(curl, CURLOPT_COOKIEFILE, "");
        }

        curl_slist* headers = nullptr;
        for (const auto& header : request.headers) {
            headers = api.slist_append(headers, header.c_str());
        }
        // Bodies go out at once, as they always have, without waiting for a 100 answer; only a
        // proxy is asked first, so that its refusal arrives before the body instead of a
        // connection it closes in the middle of the body.
        headers = api.slist_append(headers, proxyUsed ? "Expect: 100-continue" : "Expect:");
        api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

        static const RequestBody kNoBody;
        BodySource source(request.body != nullptr ? *request.body : kNoBody, request.blockSize,
                          request.onWritten);
        if (request.verb == "POST") {
            api.easy_setopt(curl, CURLOPT_POST, 1L);
            api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
            api.easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
            api.easy_setopt(curl, CURLOPT_READDATA, &source);
        } else {
            api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        ReplySink sink;
        sink.reply = &reply;
        sink.blockSize = request.blockSize;
        sink.onReceived = &request.onReceived;
        sink.maxBodyBytes = request.maxBodyBytes;
        api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
        api.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeader);
        api.easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
        api.easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        api.easy_setopt(curl, CURLOPT_PREREQFUNCTION, Prerequest);
        api.easy_setopt(curl, CURLOPT_PREREQDATA, &request.onConnected);

        const CURLcode result = api.easy_perform(curl);
        api.slist_free_all(headers);
        if (result != CURLE_OK) {
            if (sink.tooLarge != nullptr) {
                return MakeInternetError(kErrorInternalError, sink.tooLarge, {});
            }
            return source.Failed() ? UnreadableFile() : Failure(result, {});
        }
        if (request.onReceived && reply.body.size() % request.blockSize != 0) {
            request.onReceived(reply.body.size());
        }
        return {};
    }

    InternetError PutFtpFile(const FtpSessionSpec& session, const std::string& remotePath,
                             const RequestBody& content,
                             const std::function<void(std::size_t)>& onWritten) override {
        api.easy_reset(curl);
        std::string url = "ftp://" + session.host + PortText(session.port) + "/";
        for (const char c : remotePath.substr(remotePath.find_first_not_of('/') == std::string::npos
                                                  ? remotePath.size()
                                                  : remotePath.find_first_not_of('/'))) {
            url += PathCharacter(c);
        }
        api.easy_setopt(curl, CURLOPT_URL, url.c_str());
        CommonOptions(session.proxy, session.host, content.Size());
        if (!session.proxy.host.empty() && !BypassesProxy(session.host)) {
            api.easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        }
        api.easy_setopt(curl, CURLOPT_USERNAME, session.user.c_str());
        api.easy_setopt(curl, CURLOPT_PASSWORD, session.password.c_str());
        api.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        api.easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
        api.easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(content.Size()));
        BodySource source(content, session.blockSize, onWritten);
        api.easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
        api.easy_setopt(curl, CURLOPT_READDATA, &source);
        ReplySink sink;
        api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeader);
        api.easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
        api.easy_setopt(curl, CURLOPT_PREREQFUNCTION, Prerequest);
        api.easy_setopt(curl, CURLOPT_PREREQDATA, &session.onConnected);
        const CURLcode result = api.easy_perform(curl);
        if (result == CURLE_OK) {
            return {};
        }
        if (sink.tooLarge != nullptr) {
            return MakeInternetError(kErrorInternalError, sink.tooLarge, {});
        }
        return source.Failed() ? UnreadableFile() : Failure(result, sink.lastServerLine);
    }

  private:
    static std::string PortText(std::uint16_t port) {
        return port == 0 ? std::string() : ":" + std::to_string(port);
    }

    static std::string PathCharacter(char c) {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/-._~", c) != nullptr) {
            return std::string(1, c);
        }
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        return escaped;
    }

    void CommonOptions(const InternetProxy& proxy, const std::string& host,
                       std::uint64_t bodySize) {
        const InternetSettings& settings = CurrentInternetSettings();
        errorText[0] = '\0';
        proxyUsed = !proxy.host.empty() && !BypassesProxy(host);
        api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        api.easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
        api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.timeouts.connectSeconds);
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.timeouts.stalledSeconds);
        const std::uint64_t bodySeconds =
            bodySize /
            static_cast<std::uint64_t>(std::max(1L, settings.timeouts.slowestBytesPerSecond));
        api.easy_setopt(
            curl, CURLOPT_TIMEOUT,
            static_cast<long>(std::min<std::uint64_t>(
                static_cast<std::uint64_t>(settings.timeouts.exchangeSeconds) + bodySeconds,
                LONG_MAX / 1000)));
        api.easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
        if (!settings.extraCaFile.empty()) {
            api.easy_setopt(curl, CURLOPT_CAINFO, settings.extraCaFile.c_str());
        }
        if (proxyUsed) {
            api.easy_setopt(curl, CURLOPT_PROXY, proxy.host.c_str());
            api.easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
            api.easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
            if (!proxy.user.empty() || !proxy.password.empty()) {
                api.easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
                api.easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
                api.easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
            }
        } else if (!proxy.host.empty()) {
            api.easy_setopt(curl, CURLOPT_NOPROXY, "*");
        }
    }

    // A file of the report set changed under the upload: what was sent is not the report.
    static InternetError UnreadableFile() {
        return MakeInternetError(kErrorInternalError,
                                 "A file of the report changed while it was being sent.", {});
    }

    InternetError Failure(CURLcode result, const std::string& serverLine) {
        const std::string fallback = errorText[0] != '\0' ? errorText : api.easy_strerror(result);
        long osError = 0;
        api.easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
        switch (result) {
            case CURLE_URL_MALFORMAT:
                return MakeInternetError(kErrorInvalidUrl, {}, fallback);
            case CURLE_COULDNT_RESOLVE_PROXY:
                return MakeInternetError(kErrorProxyUnreachable, {}, fallback);
            case CURLE_COULDNT_RESOLVE_HOST:
                return MakeInternetError(kErrorNameNotResolved, {}, fallback);
            case CURLE_COULDNT_CONNECT:
                return MakeInternetError(proxyUsed ? kErrorProxyUnreachable : kErrorCannotConnect,
                                         {}, fallback);
            case CURLE_OPERATION_TIMEDOUT:
                return MakeInternetError(kErrorTimeout, {}, fallback);
            case CURLE_SEND_ERROR:
            case CURLE_RECV_ERROR:
            case CURLE_PARTIAL_FILE:
                return MakeInternetError(
                    osError == ECONNRESET ? kErrorConnectionReset : kErrorConnectionAborted, {},
                    fallback);
            case CURLE_GOT_NOTHING:
            case CURLE_WEIRD_SERVER_REPLY:
            // Every address is made here with a known scheme: this one is curl's answer to a
            // response without a status line.
            case CURLE_UNSUPPORTED_PROTOCOL:
                return MakeInternetError(kErrorInvalidServerResponse, {}, fallback);
            case CURLE_PEER_FAILED_VERIFICATION: {
                long verifyResult = 0;
                api.easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
                return MakeInternetError(CertificateErrorCode(verifyResult), {}, fallback);
            }
            case CURLE_LOGIN_DENIED:
                return MakeInternetError(kErrorLoginFailure, serverLine, fallback);
            case CURLE_REMOTE_ACCESS_DENIED:
            case CURLE_UPLOAD_FAILED:
            case CURLE_REMOTE_FILE_NOT_FOUND:
            case CURLE_QUOTE_ERROR:
            case CURLE_FTP_COULDNT_SET_TYPE:
                return MakeInternetError(kErrorExtendedError, serverLine, fallback);
            case CURLE_FTP_WEIRD_PASV_REPLY:
            case CURLE_FTP_WEIRD_227_FORMAT:
            case CURLE_FTP_CANT_GET_HOST:
                return MakeInternetError(kErrorPassiveModeUnavailable, {}, fallback);
            case CURLE_PROXY:
                return MakeInternetError(kErrorInvalidProxyRequest, {}, fallback);
            default:
                // Not in the table: the library's own description says what happened.
                return MakeInternetError(kErrorInternalError, fallback, fallback);
        }
    }

    const CurlLibrary& api;
    CURL* curl;
    bool proxyUsed = false;
    char errorText[CURL_ERROR_SIZE]{};
};

}  // namespace

InternetSettings& CurrentInternetSettings() {
    static InternetSettings settings = [] {
        InternetSettings fromEnvironment;
        if (const char* caFile = std::getenv("RUDEVUDID_CA_FILE")) {
            fromEnvironment.extraCaFile = caFile;
        }
        if (const char* seconds = std::getenv("RUDEVUDID_WEB_TIMEOUT")) {
            char* end = nullptr;
            const long value = std::strtol(seconds, &end, 10);
            if (end != seconds && *end == '\0' && value > 0) {
                fromEnvironment.timeouts.exchangeSeconds = value;
            }
        }
        return fromEnvironment;
    }();
    return settings;
}

std::unique_ptr<InternetClient> OpenInternetClient() {
    const CurlLibrary* curl = LoadCurlLibrary();
    if (curl == nullptr) {
        return nullptr;
    }
    CURL* handle = curl->easy_init();
    if (handle == nullptr) {
        return nullptr;
    }
    return std::make_unique<CurlClient>(*curl, handle);
}

}  // namespace rudevudid::delivery
