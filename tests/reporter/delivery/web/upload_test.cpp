#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "reporter/base/codecs/base64.h"
#include "reporter/delivery/web/web_fixture.h"
#include "reporter/delivery/web/web_test_servers.h"
#include "reporter/outputs/web/platform/internet_client.h"
#include "reporter/outputs/web/web_upload.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;
using testing::BinaryBytes;
using testing::MakeFolder;
using testing::MakeOptions;
using testing::ProgressLog;
using testing::PythonServer;

class UploadTest : public ::testing::Test {
  protected:
    // A receiver on a free port; with `secure`, over TLS with the certificate of the test's own
    // authority.
    void StartReceiver(bool secure = false) {
        std::vector<std::string> arguments{"--store", store};
        if (secure) {
            ASSERT_TRUE(testing::MakeCertificates(folder.Path())) << ReadAll(log);
            arguments.insert(arguments.end(), {"--cert", folder.Path() + "server.crt", "--key",
                                               folder.Path() + "server.key"});
        }
        receiver = std::make_unique<PythonServer>("receiver.py", arguments, log);
        ASSERT_NE(receiver->port, 0) << ReadAll(log);
    }

    WebReportFile AddFile(const std::string& name, const std::string& bytes) {
        return {folder.Write(name, bytes), name};
    }

    WebDeliveryResult Deliver(const std::vector<WebReportFile>& files,
                              const std::vector<std::string>& fields = {}) {
        WebDeliveryRequest request;
        request.options = &options;
        request.files = files;
        request.customFields = fields;
        return DeliverByWeb(request, progress.Callback());
    }

    // What the receiver stored of its n-th request (counting from 1).
    std::string StoredHead(int n) const { return ReadAll(store + std::to_string(n) + ".head"); }
    std::string StoredBody(int n) const { return ReadAll(store + std::to_string(n) + ".body"); }
    int StoredCount() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(store)) {
            count += entry.path().extension() == ".head";
        }
        return count;
    }

    // The plain upload body the request n should carry, made with the boundary it announced.
    std::string ExpectedBody(int n, const std::vector<std::string>& fields,
                             const std::vector<WebReportFile>& files) const {
        std::smatch match;
        const std::string head = StoredHead(n);
        if (!std::regex_search(head, match,
                               std::regex("Content-Type: multipart/form-data; boundary=(\\S+)"))) {
            return "no boundary in: " + head;
        }
        UploadFiles upload;
        for (const auto& file : files) {
            upload.fileNames.push_back(file.attachmentName);
            upload.filePaths.push_back(file.path);
        }
        return PlainUploadBody(match[1], fields, upload).Bytes();
    }

    TempFolder folder;
    std::string store = MakeFolder(folder.Path() + "store/");
    std::string log = folder.Path() + "servers.log";
    std::unique_ptr<PythonServer> receiver;
    capture::TRurudoModuleOptions options = MakeOptions();
    ProgressLog progress;
    testing::SettingsGuard settingsGuard;
};

TEST_F(UploadTest, HttpCarriesFieldsFilesAndCredentialsByteForByte) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/reports/upload");
    options.SetWebPort(receiver->port);
    options.SetWebUserId("ana@lab:x");
    options.SetWebPassword("p@ss/w:rd %");
    const std::vector<WebReportFile> files{
        AddFile("BugReport.zip", BinaryBytes(300000)),
        {folder.Path() + "missing.txt", "missing.txt"},
        AddFile("BugReport.txt", "Exception: EAccessViolation\r\n"),
    };
    const std::vector<std::string> fields{"station=01", "user=Jos\xC3\xA9", "note=a=b&c"};

    const WebDeliveryResult result = Deliver(files, fields);

    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    EXPECT_EQ(result.warningCode, capture::eeNone);
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_NE(StoredHead(1).find("POST /reports/upload\n"), std::string::npos) << StoredHead(1);
    EXPECT_NE(StoredHead(1).find("Authorization: Basic " +
                                 capture::EncodeBase64("ana@lab:x:p@ss/w:rd %")),
              std::string::npos)
        << StoredHead(1);
    EXPECT_NE(StoredHead(1).find("User-Agent: RudevuDid"), std::string::npos);
    EXPECT_EQ(StoredBody(1), ExpectedBody(1, fields, files));
    EXPECT_NE(StoredBody(1).find("name=\"rd_upload_file_2\"; filename=\"BugReport.txt\";"),
              std::string::npos);

    // Connecting, connected, then the bar grows block by block to 100.
    ASSERT_GE(progress.updates.size(), 3u);
    EXPECT_EQ(progress.updates[0].textIndex, 114);
    EXPECT_EQ(progress.updates[0].barPercent, 0);
    EXPECT_EQ(progress.updates[1].textIndex, 115);
    int bar = 0;
    for (std::size_t i = 2; i < progress.updates.size(); ++i) {
        EXPECT_EQ(progress.updates[i].textIndex, 116);
        EXPECT_GE(progress.updates[i].barPercent, bar);
        bar = progress.updates[i].barPercent;
    }
    EXPECT_EQ(bar, 100);
}

TEST_F(UploadTest, AddressWithoutSchemeAndTheAddressPortServe) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("127.0.0.1/drop/:" + std::to_string(receiver->port));
    const auto files = std::vector<WebReportFile>{AddFile("a.txt", "a")};
    EXPECT_EQ(Deliver(files).outcome, WebDeliveryOutcome::Delivered);
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_NE(StoredHead(1).find("POST /drop\n"), std::string::npos) << StoredHead(1);
}

TEST_F(UploadTest, ThePortWrittenWithTheHostServesAndWebPortWinsOverIt) {
    ASSERT_TRUE(testing::MakeCertificates(folder.Path())) << ReadAll(log);
    CurrentInternetSettings().extraCaFile = folder.Path() + "ca.crt";
    PythonServer plain("receiver.py", {"--store", store}, log);
    PythonServer secure("receiver.py",
                        {"--store", MakeFolder(folder.Path() + "secure-store/"), "--cert",
                         folder.Path() + "server.crt", "--key", folder.Path() + "server.key"},
                        log);
    ASSERT_NE(plain.port, 0) << ReadAll(log);
    ASSERT_NE(secure.port, 0) << ReadAll(log);
    const std::string closed = std::to_string(testing::FreePort());
    struct Case {
        const char* name;
        int method;
        std::string url;
        int webPort;
        std::string stored;  // the request line the receiver stored, in its own store
    };
    const Case cases[] = {
        {"http", 1, "http://127.0.0.1:" + std::to_string(plain.port) + "/reports/in/", 0,
         store + "1.head"},
        {"https", 2, "https://127.0.0.1:" + std::to_string(secure.port) + "/reports/in/", 0,
         folder.Path() + "secure-store/1.head"},
        {"WebPort wins", 1, "http://127.0.0.1:" + closed + "/reports/in", plain.port,
         store + "2.head"},
    };
    const auto files = std::vector<WebReportFile>{AddFile("a.txt", "a")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.SetWebMethod(static_cast<uint8_t>(c.method));
        options.SetWebUrl(c.url);
        options.SetWebPort(c.webPort);
        const WebDeliveryResult result = Deliver(files);
        EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
        EXPECT_EQ(ReadAll(c.stored).rfind("POST /reports/in\n", 0), 0u) << ReadAll(c.stored);
    }
}

TEST_F(UploadTest, CredentialsWrittenInTheAddressServeWhenTheOptionsHaveNone) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("http://ana:p%40ss@127.0.0.1:" + std::to_string(receiver->port) + "/in");
    const auto files = std::vector<WebReportFile>{AddFile("a.txt", "a")};
    EXPECT_EQ(Deliver(files).outcome, WebDeliveryOutcome::Delivered);
    options.SetWebUserId("bea");
    options.SetWebPassword("s3cret");
    EXPECT_EQ(Deliver(files).outcome, WebDeliveryOutcome::Delivered);
    ASSERT_EQ(StoredCount(), 2);
    EXPECT_NE(StoredHead(1).find("Authorization: Basic " + capture::EncodeBase64("ana:p@ss")),
              std::string::npos)
        << StoredHead(1);
    EXPECT_NE(StoredHead(2).find("Authorization: Basic " + capture::EncodeBase64("bea:s3cret")),
              std::string::npos)
        << StoredHead(2);
}

TEST_F(UploadTest, AnEmptyReportSetIsDeliveredWithoutContactingTheServer) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/upload");
    options.SetWebPort(receiver->port);
    EXPECT_EQ(Deliver({}).outcome, WebDeliveryOutcome::Delivered);
    EXPECT_EQ(StoredCount(), 0);
}

TEST_F(UploadTest, FailuresComeBackWithTheirCodesAndTexts) {
    StartReceiver();
    const int closedPort = testing::FreePort();
    struct Case {
        const char* name;
        std::string url;
        int port;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"status", "http://127.0.0.1/x/status404", receiver->port, 404,
         "HTTP error code: 404 (Not Found)"},
        {"port beyond 16 bits in the address", "http://127.0.0.1/upload/:99999", 0, 12005,
         "HTTP error code: 12005 (The URL is invalid.)"},
        {"port beyond 16 bits in WebPort", "http://127.0.0.1/upload", 70000, 12005,
         "HTTP error code: 12005 (The URL is invalid.)"},
        {"nothing listens", "http://127.0.0.1/upload", closedPort, 12029,
         "HTTP error code: 12029 (The attempt to connect to the server failed.)"},
        {"no host", "http:///upload", receiver->port, 12005,
         "HTTP error code: 12005 (The URL is invalid.)"},
        // A number is no host name: the resolver would make 0.0.31.144 of it.
        {"a number as the host", "http://8080/upload/", receiver->port, 12005,
         "HTTP error code: 12005 (The URL is invalid.)"},
        {"a name that does not resolve", "http://no-such-host.invalid:8080/upload", 0, 12007,
         "HTTP error code: 12007 (The server name could not be resolved.)"},
    };
    const auto files = std::vector<WebReportFile>{AddFile("a.txt", "a")};
    options.SetWebMethod(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.SetWebUrl(c.url);
        options.SetWebPort(c.port);
        const WebDeliveryResult result = Deliver(files);
        EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.warningCode, capture::eeWebHTTPError);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST_F(UploadTest, AServerThatNeverAnswersEndsInATimeOut) {
    StartReceiver();
    CurrentInternetSettings().timeouts.stalledSeconds = 2;
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/x/hang");
    options.SetWebPort(receiver->port);
    const WebDeliveryResult result = Deliver({AddFile("a.txt", "a")});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(result.code, 12002);
    EXPECT_EQ(result.message, "HTTP error code: 12002 (The request has timed out.)");
}

// A broken or hostile server: its answer is read within bounds of size and time, whatever it
// keeps sending.
TEST_F(UploadTest, AnAnswerThatNeverEndsFailsAtItsBound) {
    StartReceiver();
    CurrentInternetSettings().timeouts.exchangeSeconds = 3;
    struct Case {
        const char* name;
        int method;
        const char* ftpMode;  // the hostile FTP server's, or nullptr for the receiver
        const char* path;
        int code;
        const char* message;
    };
    static constexpr Case kCases[] = {
        {"endless answer", 1, nullptr, "/endless/upload", 12004,
         "HTTP error code: 12004 (The server's answer is larger than 8 MB.)"},
        {"endless header lines", 1, nullptr, "/endless-headers/upload", 12004,
         "HTTP error code: 12004 (The server's answer has more than 256 KB of status and header "
         "lines.)"},
        {"trickling answer", 1, nullptr, "/trickle/upload", 12002,
         "HTTP error code: 12002 (The request has timed out.)"},
        {"endless FTP greeting", 3, "endless", "/incoming", 12004,
         "FTP error code: 12004 (The server's answer has more than 256 KB of status and header "
         "lines.)"},
        {"trickling FTP greeting", 3, "trickle", "/incoming", 12002,
         "FTP error code: 12002 (The request has timed out.)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        int port = receiver->port;
        std::unique_ptr<PythonServer> ftp;
        if (c.ftpMode != nullptr) {
            ftp = std::make_unique<PythonServer>(
                "hostile_ftp.py", std::vector<std::string>{"--mode", c.ftpMode}, log);
            ASSERT_NE(ftp->port, 0) << ReadAll(log);
            port = ftp->port;
        }
        options.SetWebMethod(static_cast<uint8_t>(c.method));
        options.SetWebUrl(std::string(c.method == 3 ? "ftp" : "http") +
                          "://127.0.0.1:" + std::to_string(port) + c.path);
        const WebDeliveryResult result = Deliver({AddFile("BugReport.zip", "PK")});
        EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST_F(UploadTest, APasswordTheServerRepeatsIsNotShown) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/x/echo-credentials");
    options.SetWebPort(receiver->port);
    options.SetWebUserId("ana");
    options.SetWebPassword("p@ss/w:rd");
    const WebDeliveryResult result = Deliver({AddFile("a.txt", "a")});
    EXPECT_EQ(result.code, 403);
    EXPECT_EQ(result.message, "HTTP error code: 403 (Forbidden for ana:******** (Basic ********))");
}

TEST_F(UploadTest, AConnectionResetMidUploadFails) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/x/reset");
    options.SetWebPort(receiver->port);
    const WebDeliveryResult result = Deliver({AddFile("BugReport.zip", BinaryBytes(8 << 20))});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
    EXPECT_TRUE(result.code == 12031 || result.code == 12030) << result.code;
    EXPECT_TRUE(result.message ==
                    "HTTP error code: 12031 (The connection with the server has been reset.)" ||
                result.message ==
                    "HTTP error code: 12030 (The connection with the server has been terminated.)")
        << result.message;
}

TEST_F(UploadTest, AnArchiveThatShrinksWhileSentFailsInsteadOfSendingOtherBytes) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/upload");
    options.SetWebPort(receiver->port);
    const WebReportFile archive = AddFile("BugReport.zip", BinaryBytes(1 << 20));
    WebDeliveryRequest request;
    request.options = &options;
    request.files = {archive};
    const WebDeliveryResult result = DeliverByWeb(request, [&](const WebProgressUpdate& update) {
        if (update.textIndex == 115) {  // connected: the body is about to go out
            std::filesystem::resize_file(archive.path, 1000);
        }
    });
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(result.code, 12004);
    EXPECT_EQ(result.message,
              "HTTP error code: 12004 (A file of the report changed while it was being sent.)");
}

TEST_F(UploadTest, AFiftyMegabyteArchiveArrivesWhole) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/upload");
    options.SetWebPort(receiver->port);
    const std::vector<WebReportFile> files{AddFile("BugReport.zip", BinaryBytes(50 << 20, 11))};
    EXPECT_EQ(Deliver(files).outcome, WebDeliveryOutcome::Delivered);
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_TRUE(StoredBody(1) == ExpectedBody(1, {}, files));
    EXPECT_EQ(progress.updates.back().barPercent, 100);
}

TEST_F(UploadTest, HttpsTrustsTheAuthorityItIsGiven) {
    StartReceiver(true);
    CurrentInternetSettings().extraCaFile = folder.Path() + "ca.crt";
    options.SetWebMethod(2);
    options.SetWebUrl("https://127.0.0.1/secure/upload");
    options.SetWebPort(receiver->port);
    const std::vector<WebReportFile> files{AddFile("BugReport.zip", BinaryBytes(70000))};
    const WebDeliveryResult result = Deliver(files, {"k=v"});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_EQ(StoredBody(1), ExpectedBody(1, {"k=v"}, files));
}

TEST_F(UploadTest, HttpsRefusesACertificateOfAnUntrustedAuthority) {
    StartReceiver(true);
    CurrentInternetSettings().extraCaFile.clear();
    options.SetWebMethod(2);
    options.SetWebUrl("https://127.0.0.1/secure/upload");
    options.SetWebPort(receiver->port);
    const WebDeliveryResult result = Deliver({AddFile("a.txt", "a")});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(result.code, 12045);
    EXPECT_EQ(result.warningCode, capture::eeWebHTTPSError);
    EXPECT_EQ(result.message,
              "HTTPS error code: 12045 (The function is unfamiliar with the Certificate Authority "
              "that generated the server's certificate.)");
    EXPECT_EQ(StoredCount(), 0);
}

class FtpUploadTest : public UploadTest {
  protected:
    void StartFtp() {
        home = MakeFolder(folder.Path() + "home/");
        MakeFolder(home + "incoming");
        ftp = std::make_unique<PythonServer>(
            "ftp_server.py",
            std::vector<std::string>{"--home", home, "--user", "ana", "--password", "p@ss:w/rd"},
            log);
        ASSERT_NE(ftp->port, 0) << ReadAll(log);
        options.SetWebMethod(3);
        options.SetWebUrl("ftp://127.0.0.1/incoming");
        options.SetWebPort(ftp->port);
        options.SetWebUserId("ana");
    }

    std::string home;
    std::unique_ptr<PythonServer> ftp;
};

TEST_F(FtpUploadTest, StoresEveryFileThatExistsInTheFolder) {
    StartFtp();
    options.SetWebPassword("p@ss:w/rd");
    const std::string archive = BinaryBytes(200000);
    const WebDeliveryResult result = Deliver({AddFile("BugReport.zip", archive),
                                              {folder.Path() + "gone.txt", "gone.txt"},
                                              AddFile("BugReport.txt", "report\r\n")});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    EXPECT_TRUE(ReadAll(home + "incoming/BugReport.zip") == archive);
    EXPECT_EQ(ReadAll(home + "incoming/BugReport.txt"), "report\r\n");
    EXPECT_FALSE(std::filesystem::exists(home + "incoming/gone.txt"));
    ASSERT_GE(progress.updates.size(), 3u);
    EXPECT_EQ(progress.updates[0].textIndex, 114);
    EXPECT_EQ(progress.updates[1].textIndex, 115);
    EXPECT_TRUE(progress.ShowedText(116));
}

TEST_F(FtpUploadTest, ThePortWrittenWithTheHostServes) {
    StartFtp();
    options.SetWebUrl("ftp://127.0.0.1:" + std::to_string(ftp->port) + "/incoming/");
    options.SetWebPort(0);
    options.SetWebPassword("p@ss:w/rd");
    const WebDeliveryResult result = Deliver({AddFile("BugReport.zip", "PK\x03\x04")});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    EXPECT_EQ(ReadAll(home + "incoming/BugReport.zip"), "PK\x03\x04");
}

TEST_F(FtpUploadTest, AWrongPasswordGivesTheServersAnswer) {
    StartFtp();
    options.SetWebPassword("wrong");
    const WebDeliveryResult result = Deliver({AddFile("BugReport.zip", "PK")});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(result.code, 12015);
    EXPECT_EQ(result.warningCode, capture::eeWebFTPError);
    EXPECT_EQ(result.message.rfind("FTP error code: 12015 (530 ", 0), 0u) << result.message;
}

TEST_F(FtpUploadTest, AMissingFolderGivesTheServersAnswer) {
    StartFtp();
    options.SetWebPassword("p@ss:w/rd");
    options.SetWebUrl("ftp://127.0.0.1/no/such/folder");
    const WebDeliveryResult result = Deliver({AddFile("BugReport.zip", "PK")});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(result.code, 12003);
    EXPECT_EQ(result.message.rfind("FTP error code: 12003 (550 ", 0), 0u) << result.message;
}

// tinyproxy with basic authorization, on a free port of 127.0.0.1.
class ProxyUploadTest : public UploadTest {
  protected:
    void StartProxy() {
        proxyPort = testing::FreePort();
        const std::string config = folder.Write(
            "tinyproxy.conf", "Port " + std::to_string(proxyPort) +
                                  "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
                                  "BasicAuth proxyuser pr0xy-pass\nLogLevel Info\nLogFile \"" +
                                  folder.Path() + "tinyproxy.log\"\nMaxClients 10\n");
        proxy = std::make_unique<testing::ServerProcess>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", config}, log);
        ASSERT_TRUE(testing::WaitForListener(proxyPort)) << ReadAll(log);
    }

    int proxyPort = 0;
    std::unique_ptr<testing::ServerProcess> proxy;
};

TEST_F(ProxyUploadTest, UploadGoesThroughTheProxyWithItsCredentials) {
    StartReceiver();
    StartProxy();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/via/proxy");
    options.SetWebPort(receiver->port);
    options.SetProxyHost("127.0.0.1");
    options.SetProxyPort(static_cast<uint16_t>(proxyPort));
    options.SetProxyUserId("proxyuser");
    options.SetProxyPassword("pr0xy-pass");
    const std::vector<WebReportFile> files{AddFile("BugReport.zip", BinaryBytes(100000))};

    const WebDeliveryResult result = Deliver(files);
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_NE(StoredHead(1).find("tinyproxy"), std::string::npos) << StoredHead(1);
    EXPECT_EQ(StoredBody(1), ExpectedBody(1, {}, files));

    options.SetProxyPassword("wrong");
    const WebDeliveryResult refused = Deliver(files);
    EXPECT_EQ(refused.outcome, WebDeliveryOutcome::Failed);
    EXPECT_EQ(refused.code, 401);  // tinyproxy's answer to a refused log-in
    EXPECT_EQ(refused.message, "HTTP error code: 401 (Unauthorized)");
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(ProxyUploadTest, AProxyWrittenAsAnAddressWithItsLogInServes) {
    StartReceiver();
    StartProxy();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1:" + std::to_string(receiver->port) + "/via/proxy");
    options.SetProxyHost("http://proxyuser:pr0xy-pass@127.0.0.1:" + std::to_string(proxyPort));
    const WebDeliveryResult result = Deliver({AddFile("a.txt", "a")});
    EXPECT_EQ(result.outcome, WebDeliveryOutcome::Delivered) << result.message;
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_NE(StoredHead(1).find("tinyproxy"), std::string::npos) << StoredHead(1);
}

TEST_F(UploadTest, AProxyThatCannotBeFoundFailsWithTheProxysErrorAndNoPassword) {
    StartReceiver();
    options.SetWebMethod(1);
    options.SetWebUrl("http://127.0.0.1/upload");
    options.SetWebPort(receiver->port);
    options.SetProxyUserId("proxyuser");
    options.SetProxyPassword("pr0xy-pass");
    static constexpr const char* kProxies[] = {
        "no-such-proxy.invalid",
        "http://proxyuser:pr0xy-pass@no-such-proxy.invalid:3128",
        "8080",  // never 0.0.31.144
        "proxy host",
    };
    for (const char* proxy : kProxies) {
        SCOPED_TRACE(proxy);
        options.SetProxyHost(proxy);
        const WebDeliveryResult result = Deliver({AddFile("a.txt", "a")});
        EXPECT_EQ(result.outcome, WebDeliveryOutcome::Failed);
        EXPECT_EQ(result.code, 12165);
        EXPECT_EQ(result.message,
                  "HTTP error code: 12165 (The designated proxy server cannot be reached.)");
    }
    EXPECT_EQ(StoredCount(), 0);
}

}  // namespace
}  // namespace rudevudid::delivery
