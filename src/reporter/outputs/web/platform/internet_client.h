#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reporter/outputs/web/internet_errors.h"
#include "reporter/outputs/web/request_body.h"

namespace rudevudid::delivery {

// A proxy for HTTP requests and FTP sessions; an empty host means none.
struct InternetProxy {
    std::string host;
    std::uint16_t port = 8080;
    std::string user;
    std::string password;
};

// How long the client waits: to connect; without any byte moving either way once connected; and
// for the whole of one exchange (a request with its answer, or one file stored by FTP), so that a
// server that keeps sending a byte now and then cannot hold the report (and, with background
// sending, the reporter's global lock) for ever. The whole exchange may take `exchangeSeconds`
// plus one second for every `slowestBytesPerSecond` bytes of the body sent: a large archive on a
// slow line still gets through.
struct InternetTimeouts {
    long connectSeconds = 60;
    long stalledSeconds = 60;
    long exchangeSeconds = 300;
    long slowestBytesPerSecond = 16 * 1024;
};

// The most of an answer that is read: real trackers' pages are a few hundred KB, a broken or
// hostile server's endless answer must not take the memory of the program that failed. An
// exchange whose answer (with the pages of its redirects) is larger fails.
inline constexpr std::size_t kMaxAnswerBytes = 8u << 20;
// The most of the status and header lines of one exchange, interim answers included.
inline constexpr std::size_t kMaxHeaderBytes = 256u << 10;

// Process-wide transport settings. Read from the environment the first time they are needed:
// RUDEVUDID_CA_FILE names a PEM file of further certificate authorities to trust beside the
// system's trust store (the server's certificate is always verified); RUDEVUDID_WEB_TIMEOUT a
// number of seconds that replaces `exchangeSeconds`.
struct InternetSettings {
    std::string extraCaFile;
    InternetTimeouts timeouts;
};
InternetSettings& CurrentInternetSettings();

// One HTTP or HTTPS request. No cache, no automatic redirects, no prompts.
struct HttpRequestSpec {
    bool secure = false;
    std::string host;
    std::uint16_t port = 0;  // 0: 80, or 443 when secure
    std::string target;      // path and query, starting with "/"
    std::string verb;        // "GET" or "POST"
    std::vector<std::string> headers;
    const RequestBody* body = nullptr;  // the POST body, sent with its length declared
    InternetProxy proxy;
    // The body is handed over in blocks of `blockSize` bytes; after each, `onWritten` gets the
    // bytes written so far. After the response's body has grown by each `blockSize` bytes (and
    // at its end), `onReceived` gets the bytes received so far.
    std::size_t blockSize = 4096;
    std::function<void(std::size_t written)> onWritten;
    std::function<void(std::size_t received)> onReceived;
    // Called once the connection to the server (or proxy) stands, before the request goes out.
    std::function<void()> onConnected;
    // Keep the cookies the server sets on this client, in memory only and for as long as the
    // client lives, and send them back with the later requests, as a browser does: trackers keep
    // their log-on in a session cookie. Without it no cookie is sent or kept.
    bool sessionCookies = false;
    // The most of the answer's body that is read (the redirects' pages read before it count).
    std::size_t maxBodyBytes = kMaxAnswerBytes;
};

struct HttpReply {
    int statusCode = 0;
    std::string statusText;
    std::string rawHeaders;  // the status line and header lines of the final response, CR LF
    std::string body;
};

// Storing files on an FTP server over one session, in passive mode and binary.
struct FtpSessionSpec {
    std::string host;
    std::uint16_t port = 0;  // 0: 21
    std::string user;
    std::string password;
    InternetProxy proxy;
    std::size_t blockSize = 1024;
    std::function<void()> onConnected;
};

// The internet client library behind the web route. One object serves one connection or
// session and is used by one thread.
class InternetClient {
  public:
    virtual ~InternetClient() = default;
    // Sends one request and reads the whole response. A non-2xx status is a reply, not an error.
    virtual InternetError SendHttp(const HttpRequestSpec& request, HttpReply& reply) = 0;
    // Stores `content` as `remotePath` (from the login folder), reporting each block written
    // through `onWritten`; the session stays open for the next file.
    virtual InternetError PutFtpFile(const FtpSessionSpec& session, const std::string& remotePath,
                                     const RequestBody& content,
                                     const std::function<void(std::size_t)>& onWritten) = 0;
};

// A client on the system's internet library, or nullptr when that cannot be started.
std::unique_ptr<InternetClient> OpenInternetClient();

}  // namespace rudevudid::delivery
