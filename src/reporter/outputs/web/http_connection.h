#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/outputs/web/platform/internet_client.h"
#include "reporter/outputs/web/url_parts.h"

namespace rudevudid::delivery {

// The value of the response header `name` (any case) in CR LF separated header lines, trimmed;
// empty when absent.
std::string HeaderValue(std::string_view rawHeaders, std::string_view name);

// The final response of one exchange with a tracker.
class THTTPResponse {
  public:
    virtual ~THTTPResponse() = default;
    // Copies every field of `other`; throws capture::EConvertError for nullptr.
    virtual void Assign(const THTTPResponse* other);
    virtual void Clear();

    std::int32_t StatusCode = 0;
    std::string StatusText;
    std::string RawHeaders;  // CR LF separated
    std::string Body;        // every byte below 32 replaced by a space
    std::string PageName;    // file part of the final request path
    std::int32_t ErrorCode = 0;
    std::string ErrorText;
};

enum TRequestMethod { RequestGet = 0, RequestPostUrlEncoded = 1, RequestPostMultipart = 2 };

// The connection could not be made or closed; the message names the host.
class EHTTPConnectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Progress states of a tracker connection.
enum TConnectionState {
    csConnecting = 0,
    csConnected = 1,
    csLoggingIn = 2,
    csSelectingProject = 3,
    csSearching = 4,
    csModifying = 5,
    csTransferring = 6,
    csDone = 7,
    csDisconnecting = 8,
    csDisconnected = 9,
};

// Redirects followed in one exchange before it fails: a page that keeps redirecting, or
// refreshes itself, must not hold the report forever.
inline constexpr int kMaxRedirects = 10;

// The tracker-side HTTP client: one request after another to one tracker, with the tracker
// address's user and password sent as Basic authorization, through a proxy when one is given.
// The cookies the tracker sets (its log-on session) are kept in memory for the connection's
// life and sent back with every later request; none is ever written anywhere. Every answer is
// read with the bounds of the internet client (kMaxAnswerBytes for an exchange's pages together,
// the time-outs of InternetSettings). Used by one thread for one dialogue.
class THTTPConnectionBase {
  public:
    // Splits both addresses and prepares the lists. An empty proxy address, or one that starts
    // with ":" (no host given), means no proxy; port 8080 when the proxy's has none. A proxy
    // address that cannot be read fails every request with 12165. Call Connect before the first
    // request.
    THTTPConnectionBase(const std::string& address, const std::string& proxyAddress);
    virtual ~THTTPConnectionBase();
    THTTPConnectionBase(const THTTPConnectionBase&) = delete;
    THTTPConnectionBase& operator=(const THTTPConnectionBase&) = delete;

    // Opens the session. Throws EHTTPConnectionError "Cannot create an HTTP connection with the
    // host: <host>" when the internet library cannot be started or the address has no host.
    virtual void Connect();
    // Closes the session (notifies 8 and 9); closing a closed connection does nothing.
    virtual void Disconnect();
    // A progress state; `value` is the percent for csTransferring. Does nothing here.
    virtual void Notify(int state, int value);

    // Starts a request for the base path + `page` ("login.php", "default.asp?pre=x").
    void BeginRequest(const std::string& page, TRequestMethod method);
    void AddField(const std::string& name, const std::string& value);
    void AddFile(const std::string& name, const std::string& path);
    // The field helpers read the last response's page; each adds nothing when the page lacks it
    // (an input is added only when its value is not empty).
    void AddInputFromPage(const std::string& name);
    void AddTextAreaFromPage(const std::string& name);
    void AddSelectedFromPage(const std::string& name);
    void AddOptionByText(const std::string& name, const std::string& text);
    // The summary input `name` with its counter one higher; false (nothing added) when the counter
    // has reached 9999.
    bool AddBumpedCounter(const std::string& name);
    void AddSummary(const std::string& name, const std::string& version, const std::string& bugId,
                    const std::string& exceptionClass);
    void AddSearchText(const std::string& name, const std::string& bugId,
                       const std::string& exceptionClass);

    // Sends the request and follows redirects (301, 302, 303 and a 200 with a "Refresh" header)
    // up to kMaxRedirects; the bodies of the redirects and the final page are joined. False on a
    // failed step, with ErrorCode and ErrorText in the response.
    bool Execute();
    // Whether the last response is `page` (any case; empty: any page) and its body holds
    // `mustContain` and not `mustNotContain` (any case; empty: no condition).
    bool PageIs(const std::string& page, const std::string& mustContain,
                const std::string& mustNotContain = "") const;

    const THTTPResponse& Response() const { return response; }
    bool Connected() const { return client != nullptr; }

  private:
    UrlParts url;
    std::string basePath;
    bool secure = false;
    UrlParts proxyUrl;
    bool proxyInUse = false;
    std::string requestPath;
    TRequestMethod method = RequestGet;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::pair<std::string, std::string>> files;
    std::unique_ptr<InternetClient> client;
    THTTPResponse response;
};

}  // namespace rudevudid::delivery
