/*
 * Carries a scripted exchange with a web form over one HTTP connection. A caller builds the
 * connection from the address and an optional proxy, then calls Connect. Each step is
 * BeginRequest, then fields and files (some copied from the previous page through the
 * page-scraping helpers), then Execute, with PageIs to check the answer. Execute builds the query
 * or body for the method and sends it. It follows Refresh and Location redirects as GETs on the
 * same host and leaves the result in `response` for the next step. Progress goes to Notify, which
 * this class leaves empty.
 */
#include "reporter/outputs/web/http_connection.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "reporter/base/codecs/base64.h"
#include "reporter/config/options/errors.h"
#include "reporter/outputs/web/form_encoding.h"
#include "reporter/outputs/web/page_scraping.h"

namespace rudevudid::delivery {

namespace {

// Keeping the directory apart lets a redirect that names only a page stay in the current folder.
struct RequestPath {
    std::string directory;  // up to and with the last "/"
    std::string page;
    std::string query;  // "?" and what follows, or empty
};

RequestPath SplitRequestPath(const std::string& path) {
    const auto question = path.find('?');
    // "/app/bug.php?id=3" gives "/app/", "bug.php" and "?id=3", and "report" gives "", "report"
    // and "". A '/' in the query is ignored.
    const std::string beforeQuery = path.substr(0, question);
    const auto slash = beforeQuery.rfind('/');
    RequestPath parts;
    parts.directory = slash == std::string::npos ? "" : beforeQuery.substr(0, slash + 1);
    parts.page = slash == std::string::npos ? beforeQuery : beforeQuery.substr(slash + 1);
    parts.query = question == std::string::npos ? "" : path.substr(question);
    return parts;
}

// Where a redirect leads: the "Refresh" header's page after "url=" (or its whole value) of a 200,
// the "Location" of a 301, 302 or 303. Empty when the response is final.
std::string RedirectTarget(int status, const std::string& rawHeaders) {
    if (status == 200) {
        const std::string refresh = HeaderValue(rawHeaders, "Refresh");
        if (refresh.empty()) {
            return {};
        }
        const auto url = refresh.find("url=");
        return std::string(Trim(url == std::string::npos ? refresh : refresh.substr(url + 4)));
    }
    if (status == 301 || status == 302 || status == 303) {
        return HeaderValue(rawHeaders, "Location");
    }
    return {};
}

// A redirect to an absolute address stays on this connection: only its path is taken.
std::string LocalPath(std::string target) {
    const auto scheme = target.find("://");
    if (scheme != std::string::npos && target.find_first_of("/?") > scheme) {
        const auto slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    return target;
}

int Round(double value) {
    // lround rounds halves away from zero, so 97.5 becomes 98.
    return static_cast<int>(std::lround(value));
}

}  // namespace

std::string HeaderValue(std::string_view rawHeaders, std::string_view name) {
    std::size_t start = 0;
    // Scans line by line at CR LF and returns the first matching header, trimmed. Lines without a
    // colon, such as the status line, never match. "Content-Length: 512" gives "512".
    while (start < rawHeaders.size()) {
        auto end = rawHeaders.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = rawHeaders.size();
        }
        const std::string_view line = rawHeaders.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && SameText(line.substr(0, colon), name)) {
            return std::string(Trim(line.substr(colon + 1)));
        }
        start = end + 2;
    }
    return {};
}

void THTTPResponse::Assign(const THTTPResponse* other) {
    // Copies every member; a null source throws instead.
    if (other == nullptr) {
        throw capture::EConvertError("Cannot assign a THTTPResponse class to a NIL value.");
    }
    *this = *other;
}

void THTTPResponse::Clear() {
    *this = THTTPResponse{};
}

THTTPConnectionBase::THTTPConnectionBase(const std::string& address,
                                         const std::string& proxyAddress) {
    url = SplitUrl(address).value_or(UrlParts{});  // no host: Connect fails
    // The base path always starts and ends with '/': a path "bugs?x=1" gives "/bugs/", and an
    // empty path gives "/". That is why back() is never called on an empty string.
    basePath = "/" + url.path.substr(0, url.path.find('?'));
    if (basePath.back() != '/') {
        basePath += '/';
    }
    std::string scheme = url.scheme;
    // The scheme is lowered, so "HTTPS" also selects TLS and the default port 443.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    secure = scheme == "https";
    if (url.port == 0) {
        url.port = secure ? 443 : 80;
    }
    // A proxy text starting with ':', which has no host, counts as no proxy. A named proxy without
    // a port uses 8080.
    if (!proxyAddress.empty() && proxyAddress.front() != ':') {
        // A proxy that is named but cannot be read fails every request: going round it would
        // send the report where the proxy was meant to keep it from going.
        proxyUrl = SplitUrl(proxyAddress).value_or(UrlParts{});
        proxyInUse = true;
        if (proxyUrl.port == 0) {
            proxyUrl.port = 8080;
        }
    }
}

THTTPConnectionBase::~THTTPConnectionBase() = default;

void THTTPConnectionBase::Connect() {
    // Throws EHTTPConnectionError when the address has no host or no client can be opened.
    Notify(csConnecting, 0);
    client = url.host.empty() ? nullptr : OpenInternetClient();
    if (!client) {
        throw EHTTPConnectionError("Cannot create an HTTP connection with the host: " + url.host);
    }
    Notify(csConnected, 0);
}

void THTTPConnectionBase::Disconnect() {
    // Without a client this does nothing, so a second call sends no notifications.
    if (!client) {
        return;
    }
    Notify(csDisconnecting, 0);
    client.reset();
    Notify(csDisconnected, 0);
}

void THTTPConnectionBase::Notify(int, int) {}

void THTTPConnectionBase::BeginRequest(const std::string& page, TRequestMethod requestMethod) {
    // Clears the previous step's fields and files but not `response`, so the Add...FromPage calls
    // still read the last page.
    requestPath = basePath + page;
    method = requestMethod;
    fields.clear();
    files.clear();
}

void THTTPConnectionBase::AddField(const std::string& name, const std::string& value) {
    fields.emplace_back(name, value);
}

void THTTPConnectionBase::AddFile(const std::string& name, const std::string& path) {
    files.emplace_back(name, path);
}

void THTTPConnectionBase::AddInputFromPage(const std::string& name) {
    // An input that is missing or empty adds nothing. A text area or selection that is present is
    // added even when empty.
    if (auto value = InputValue(response.Body, name); value && !value->empty()) {
        AddField(name, *value);
    }
}

void THTTPConnectionBase::AddTextAreaFromPage(const std::string& name) {
    if (auto value = TextAreaValue(response.Body, name)) {
        AddField(name, *value);
    }
}

void THTTPConnectionBase::AddSelectedFromPage(const std::string& name) {
    if (auto value = SelectedValue(response.Body, name)) {
        AddField(name, *value);
    }
}

void THTTPConnectionBase::AddOptionByText(const std::string& name, const std::string& text) {
    if (auto value = OptionValueByText(response.Body, name, text)) {
        AddField(name, *value);
    }
}

bool THTTPConnectionBase::AddBumpedCounter(const std::string& name) {
    // A missing input is bumped from empty text; when BumpCounter gives nothing, no field is
    // added.
    const auto bumped = BumpCounter(InputValue(response.Body, name).value_or(""));
    if (!bumped) {
        return false;
    }
    AddField(name, *bumped);
    return true;
}

void THTTPConnectionBase::AddSummary(const std::string& name, const std::string& version,
                                     const std::string& bugId, const std::string& exceptionClass) {
    // Version "2.1", id "A1B2" and class "EAccessViolation" give "[v2.1 - 1]: A1B2
    // (EAccessViolation)".
    AddField(name, "[v" + version + " - 1]: " + bugId + " (" + exceptionClass + ")");
}

void THTTPConnectionBase::AddSearchText(const std::string& name, const std::string& bugId,
                                        const std::string& exceptionClass) {
    AddField(name, bugId + " (" + exceptionClass + ")");
}

bool THTTPConnectionBase::Execute() {
    // Cleared first, so a failure never leaves the previous page in place for PageIs.
    response.Clear();
    if (!client) {
        response.ErrorCode = kErrorInternalError;
        response.ErrorText = "Cannot create an HTTP connection with the host: " + url.host;
        return false;
    }
    // A proxy that was named but could not be read fails here, before anything is sent.
    if (proxyInUse && proxyUrl.host.empty()) {
        response.ErrorCode = kErrorProxyUnreachable;
        response.ErrorText = std::string(InternetErrorText(kErrorProxyUnreachable));
        return false;
    }
    std::string path = requestPath;
    // Each pass sends one request; the loop ends on a final answer or after kMaxRedirects
    // redirects.
    for (int redirects = 0;; ++redirects) {
        const RequestPath parts = SplitRequestPath(path);
        std::string query = parts.query;
        RequestBody body;
        std::vector<std::string> headers;
        HttpRequestSpec request;
        request.verb = method == RequestGet ? "GET" : "POST";
        if (method == RequestGet) {
            for (const auto& [name, value] : fields) {
                // Fields are added to any query already in the path: "/a.php?x=1" with ("b", "c
                // d") gives "/a.php?x=1&b=c%20d".
                query += (query.empty() ? "?" : "&") + UrlEncode(name) + "=" + UrlEncode(value);
            }
        } else if (method == RequestPostUrlEncoded) {
            headers.push_back("Content-Type: application/x-www-form-urlencoded");
            std::string form;
            for (const auto& [name, value] : fields) {
                // Only the value is encoded here; the name is sent as it stands.
                form += (form.empty() ? "" : "&") + name + "=" + UrlEncode(value);
            }
            body.AppendText(form);
        } else {
            const std::string boundary = MakeBoundary();
            headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
            for (const auto& [name, value] : fields) {
                body.AppendText(FieldPart(boundary, name, value));
            }
            for (const auto& [name, file] : files) {
                // The file part is built on its own so that a file that cannot be read leaves
                // nothing half-written in the body. It is replaced by a head with an empty file
                // name.
                RequestBody part;
                part.AppendText(FilePartHead(boundary, name, FileNameOf(file)));
                if (part.AppendFile(file)) {
                    body.Append(part);
                } else {
                    body.AppendText(FilePartHead(boundary, name, ""));  // an empty file part
                }
                body.AppendText("\r\n");
            }
            body.AppendText(ClosingBoundary(boundary));
        }
        // Basic credentials from the address go with every hop, redirects included.
        if (!url.user.empty() || !url.password.empty()) {
            headers.push_back("Authorization: Basic " +
                              capture::EncodeBase64(url.user + ":" + url.password));
        }
        request.secure = secure;
        request.host = url.host;
        request.port = url.port;
        request.target = parts.directory + parts.page + query;
        // Forces the target to start with '/', for example when the directory and page are empty.
        if (request.target.empty() || request.target.front() != '/') {
            request.target.insert(0, "/");
        }
        request.headers = std::move(headers);
        request.body = &body;
        if (proxyInUse) {
            request.proxy = {proxyUrl.host, proxyUrl.port, proxyUrl.user, proxyUrl.password};
        }
        request.blockSize = 4096;
        request.sessionCookies = true;
        // At this point `response.Body` still holds the earlier hops' bodies, so all hops together
        // stay within kMaxAnswerBytes. The min keeps the unsigned difference from wrapping.
        request.maxBodyBytes = kMaxAnswerBytes - std::min(kMaxAnswerBytes, response.Body.size());
        const std::uint64_t length = body.Size();
        // Upload progress is written/length as a percentage, capped at 100. An empty body counts
        // as one byte so there is no division by zero.
        request.onWritten = [&](std::size_t written) {
            Notify(csTransferring,
                   std::min(100, Round(100.0 * static_cast<double>(written) /
                                       static_cast<double>(std::max<std::uint64_t>(length, 1)))));
        };
        HttpReply reply;
        // A value of 1 means the length is not known yet. It is read from the headers at the first
        // non-empty chunk, and read again on each chunk while it stays at 1.
        std::size_t contentLength = 1;
        request.onReceived = [&](std::size_t received) {
            if (received == 0) {
                return;
            }
            if (contentLength == 1) {
                const std::string declared = HeaderValue(reply.rawHeaders, "Content-Length");
                contentLength =
                    std::max<std::size_t>(1, std::strtoull(declared.c_str(), nullptr, 10));
            }
            // Download progress fills 95 to 100: 500 of 1000 bytes gives 97.5, which rounds to 98.
            Notify(csTransferring, std::min(100, Round(static_cast<double>(received) /
                                                           static_cast<double>(contentLength) * 5 +
                                                       95)));
        };
        // The earlier hops' bodies are held aside, so a failed send puts them back.
        const std::string earlierBody = std::move(response.Body);
        if (const InternetError error = client->SendHttp(request, reply)) {
            response.Body = earlierBody;
            response.ErrorCode = error.code;
            response.ErrorText = error.text;
            return false;
        }
        Notify(csTransferring, 100);
        response.StatusCode = reply.statusCode;
        response.StatusText = reply.statusText;
        response.RawHeaders = reply.rawHeaders;
        // The bodies of all hops are joined in order.
        response.Body = earlierBody + reply.body;

        const std::string target = LocalPath(RedirectTarget(reply.statusCode, reply.rawHeaders));
        if (target.empty()) {
            break;
        }
        // The last reply is already stored, but more than kMaxRedirects redirects still fail.
        if (redirects == kMaxRedirects) {
            response.ErrorCode = kErrorRedirectFailed;
            response.ErrorText = "The redirection failed: more than " +
                                 std::to_string(kMaxRedirects) + " redirects.";
            return false;
        }
        const RequestPath next = SplitRequestPath(target);
        // A bare page keeps the current directory: "/app/a.php" redirected to "b.php" becomes
        // "/app/b.php".
        path = (next.directory.empty() ? parts.directory : next.directory) + next.page + next.query;
        // Redirects are followed as plain GETs without the step's fields or files.
        method = RequestGet;
        fields.clear();
        files.clear();
    }
    Notify(csDone, 0);
    // Control bytes, CR LF and tab among them, become spaces before the page checks.
    for (char& c : response.Body) {
        if (static_cast<unsigned char>(c) < 32) {
            c = ' ';
        }
    }
    // The page name is the one of the last path requested, after redirects.
    response.PageName = SplitRequestPath(path).page;
    return true;
}

bool THTTPConnectionBase::PageIs(const std::string& page, const std::string& mustContain,
                                 const std::string& mustNotContain) const {
    // Empty arguments skip their test; with all three empty, every page passes.
    const bool samePage = page.empty() || SameText(page, response.PageName);
    return samePage && (mustContain.empty() || ContainsText(response.Body, mustContain)) &&
           (mustNotContain.empty() || !ContainsText(response.Body, mustNotContain));
}

}  // namespace rudevudid::delivery
