// A CGI program that carries the reporter, run by a real lighttpd on 127.0.0.1 and a free port
// that this test starts and stops: the failed request gets the error page with its status and
// headers (read back with curl), the report goes to the program's log, and a request that does
// not fail is left alone.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "reporter/handling/log/log_file.h"
#include "reporter/support/child_process.h"
#include "reporter/support/free_port.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

using rudevudid::testing::ChildProcess;
using rudevudid::testing::FreePort;
using rudevudid::testing::ProcessResult;
using rudevudid::testing::RunProcess;
using rudevudid::testing::TempFolder;

bool Accepts(int port) {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// lighttpd in the foreground, serving `folder`/www with the CGI program as failing.cgi; the
// program's reporter keeps its log under `folder`/data. Killed with the object.
class CgiServer {
  public:
    explicit CgiServer(const TempFolder& folder) : port_(FreePort()) {
        const std::string root = folder.Path();
        std::filesystem::create_directories(root + "www");
        std::filesystem::create_symlink(CGI_PROGRAM, root + "www/failing.cgi");
        std::ofstream(root + "lighttpd.conf")
            << "server.modules = (\"mod_cgi\", \"mod_setenv\")\n"
            << "server.document-root = \"" << root << "www\"\n"
            << "server.bind = \"127.0.0.1\"\n"
            << "server.port = " << port_ << "\n"
            << "server.errorlog = \"" << root << "error.log\"\n"
            << "server.breakagelog = \"" << root << "cgi-stderr.log\"\n"
            << "server.upload-dirs = (\"" << root << "\")\n"
            << "cgi.assign = (\".cgi\" => \"\")\n"
            << "setenv.add-environment = (\"XDG_DATA_HOME\" => \"" << root << "data\")\n";
        server_ = std::make_unique<ChildProcess>(
            "/usr/sbin/lighttpd", std::vector<std::string>{"-D", "-f", root + "lighttpd.conf"},
            root, std::map<std::string, std::string>{});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Accepts(port_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~CgiServer() { server_->Signal(SIGTERM); }

    std::string Url(const std::string& query) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/failing.cgi?" + query;
    }

  private:
    int port_;
    std::unique_ptr<ChildProcess> server_;
};

ProcessResult Get(const std::string& url) {
    return RunProcess("/usr/bin/curl", {"--silent", "--include", "--noproxy", "*", url}, "/", {},
                      60);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct FailedRequest {
    const char* query;
    const char* type;     // the report's class
    const char* message;  // as the page shows it, escaped
    const char* procedure;
};

constexpr FailedRequest kFailedRequests[] = {
    {"fail", "std::runtime_error", "Prescription &lt;42&gt; not found &amp; &quot;gone&quot;",
     "ChargePrescription"},
    {"crash", "EAccessViolation", "Access violation at address", "PrintLabel"},
};

TEST(CgiErrorPage, AFailedRequestGetsTheErrorPageAndTheReportGoesToTheLog) {
    for (const FailedRequest& c : kFailedRequests) {
        SCOPED_TRACE(c.query);
        TempFolder folder;
        CgiServer server(folder);
        const ProcessResult answer = Get(server.Url(c.query));
        ASSERT_EQ(answer.status, 0) << answer.errors;
        const std::string& http = answer.output;
        const auto bodyStart = http.find("\r\n\r\n");
        ASSERT_NE(bodyStart, std::string::npos) << http;
        const std::string head = http.substr(0, bodyStart);
        const std::string body = http.substr(bodyStart + 4);

        EXPECT_EQ(head.rfind("HTTP/1.1 500", 0), 0u) << head;
        EXPECT_TRUE(Contains(head, "\r\nContent-Type: text/html\r\n")) << head;
        EXPECT_TRUE(Contains(head, "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"))
            << head;

        // The default page with the report in it: the message escaped, the failing function
        // named.
        EXPECT_TRUE(Contains(body, "<title>Error occurred</title>")) << body;
        EXPECT_TRUE(Contains(body, "An error has occurred during program execution.<br>\r\n"));
        EXPECT_TRUE(Contains(body, c.message)) << body;
        EXPECT_FALSE(Contains(body, "<42>"));
        EXPECT_TRUE(Contains(body, c.procedure)) << body;
        EXPECT_TRUE(Contains(body, "value=\"Ok\" OnClick=\"history.go(-1)\""));
        EXPECT_TRUE(Contains(body, "<!-- RudevuDid ID: "));

        // One report: a CGI program is never restarted (that would run its request again).
        const TLogFile log(folder.Path() + "data/RudevuDid/cgi_failing_program.rdl", true);
        ASSERT_EQ(log.EntryCount(), 1);
        EXPECT_EQ(log.GetEntryItem("2.5", 0), c.type);
        EXPECT_TRUE(Contains(body, log.GetEntryItem("2.7", 0)));
    }
}

TEST(CgiErrorPage, ARequestThatDoesNotFailIsAnsweredByTheProgramAlone) {
    TempFolder folder;
    CgiServer server(folder);
    const ProcessResult answer = Get(server.Url("charge"));
    ASSERT_EQ(answer.status, 0) << answer.errors;
    EXPECT_EQ(answer.output.rfind("HTTP/1.1 200", 0), 0u) << answer.output;
    EXPECT_TRUE(answer.output.ends_with("\r\n\r\nprescription charged\n")) << answer.output;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "data/RudevuDid"));
}

// Run without a web server: the output closed, the page cannot be written, the log still is.
TEST(CgiErrorPage, AClosedOutputLosesThePageButNotTheLog) {
    TempFolder folder;
    const ProcessResult run = RunProcess(
        "/bin/sh", {"-c", std::string("exec \"") + CGI_PROGRAM + "\" >&-"}, folder.Path(),
        {{"REQUEST_METHOD", "GET"},
         {"QUERY_STRING", "fail"},
         {"XDG_DATA_HOME", folder.Path() + "data"}});
    EXPECT_EQ(run.status, 1) << run.errors;
    const TLogFile log(folder.Path() + "data/RudevuDid/cgi_failing_program.rdl", true);
    EXPECT_EQ(log.EntryCount(), 1) << run.errors;
}

}  // namespace
}  // namespace rudevudid::capture
