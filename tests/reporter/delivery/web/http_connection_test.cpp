#include "reporter/outputs/web/http_connection.h"

#include <gtest/gtest.h>

#include "reporter/config/options/errors.h"
#include "reporter/delivery/web/web_fixture.h"
#include "reporter/delivery/web/web_test_servers.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

// A connection that remembers its notifications.
class RecordingConnection : public THTTPConnectionBase {
  public:
    using THTTPConnectionBase::THTTPConnectionBase;
    void Notify(int state, int value) override { states.emplace_back(state, value); }
    std::vector<std::pair<int, int>> states;
};

class HttpConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(receiver.port, 0) << ReadAll(log); }

    std::unique_ptr<RecordingConnection> Open(const std::string& path) {
        auto connection = std::make_unique<RecordingConnection>(
            "http://127.0.0.1/" + path + ":" + std::to_string(receiver.port), "");
        connection->Connect();
        return connection;
    }

    TempFolder folder;
    std::string log = folder.Path() + "servers.log";
    testing::PythonServer receiver{
        "receiver.py", {"--store", testing::MakeFolder(folder.Path() + "store")}, log};
};

TEST_F(HttpConnectionTest, FollowsAChainOf302sAndJoinsTheBodies) {
    auto connection = Open("chain");
    connection->BeginRequest("3", RequestGet);
    connection->AddField("dropped", "on the first redirect");
    ASSERT_TRUE(connection->Execute()) << connection->Response().ErrorText;
    EXPECT_EQ(connection->Response().StatusCode, 200);
    EXPECT_EQ(connection->Response().StatusText, "OK");
    EXPECT_EQ(connection->Response().Body, "hop3;hop2;hop1;end of chain");
    EXPECT_EQ(connection->Response().PageName, "0");
    EXPECT_TRUE(connection->PageIs("0", "END OF CHAIN", "hop4"));
    EXPECT_FALSE(connection->PageIs("1", ""));
    EXPECT_FALSE(connection->PageIs("", "", "hop2"));
}

TEST_F(HttpConnectionTest, FollowsARefreshHeaderAndA303) {
    auto connection = Open("pages");
    connection->BeginRequest("refresh", RequestGet);
    ASSERT_TRUE(connection->Execute()) << connection->Response().ErrorText;
    EXPECT_EQ(connection->Response().Body, "first page;second page");
    EXPECT_EQ(connection->Response().PageName, "final.html");

    auto other = Open("");
    other->BeginRequest("see-other", RequestGet);
    ASSERT_TRUE(other->Execute());
    EXPECT_EQ(other->Response().Body, "moved;second page");
    EXPECT_EQ(other->Response().PageName, "final.html");
}

TEST_F(HttpConnectionTest, RedirectsBeyondTheBoundFailTheStep) {
    auto connection = Open("chain");
    connection->BeginRequest(std::to_string(kMaxRedirects), RequestGet);
    EXPECT_TRUE(connection->Execute());
    connection->BeginRequest(std::to_string(kMaxRedirects + 1), RequestGet);
    EXPECT_FALSE(connection->Execute());
    EXPECT_EQ(connection->Response().ErrorCode, 12156);
}

TEST_F(HttpConnectionTest, AnExchangeThatWouldNeverEndFailsItsStep) {
    struct Case {
        const char* folder;
        const char* page;
        int code;
        const char* text;
    };
    static constexpr Case kCases[] = {
        {"", "loop", 12156, "The redirection failed: more than 10 redirects."},
        {"endless", "buglist.cgi", 12004, "The server's answer is larger than 8 MB."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.page);
        auto connection = Open(c.folder);
        connection->BeginRequest(c.page, RequestGet);
        EXPECT_FALSE(connection->Execute());
        EXPECT_EQ(connection->Response().ErrorCode, c.code);
        EXPECT_EQ(connection->Response().ErrorText, c.text);
    }
}

TEST_F(HttpConnectionTest, ANamedProxyThatCannotBeReadFailsInsteadOfBeingGoneRound) {
    for (const char* proxy : {"8080", "proxy host:3128", "u:p@"}) {
        SCOPED_TRACE(proxy);
        RecordingConnection connection(
            "http://127.0.0.1:" + std::to_string(receiver.port) + "/pages/", proxy);
        connection.Connect();
        connection.BeginRequest("final.html", RequestGet);
        EXPECT_FALSE(connection.Execute());
        EXPECT_EQ(connection.Response().ErrorCode, 12165);
        EXPECT_EQ(connection.Response().ErrorText,
                  "The designated proxy server cannot be reached.");
    }
}

TEST_F(HttpConnectionTest, NotifiesEveryStateInOrder) {
    auto connection = Open("pages");
    connection->BeginRequest("final.html", RequestGet);
    ASSERT_TRUE(connection->Execute());
    connection->Disconnect();
    connection->Disconnect();  // a second close does nothing
    const auto& states = connection->states;
    ASSERT_GE(states.size(), 6u);
    EXPECT_EQ(states.front(), std::make_pair(int{csConnecting}, 0));
    EXPECT_EQ(states[1], std::make_pair(int{csConnected}, 0));
    EXPECT_EQ(states[states.size() - 3], std::make_pair(int{csDone}, 0));
    EXPECT_EQ(states[states.size() - 2], std::make_pair(int{csDisconnecting}, 0));
    EXPECT_EQ(states.back(), std::make_pair(int{csDisconnected}, 0));
    for (std::size_t i = 2; i + 3 < states.size(); ++i) {
        EXPECT_EQ(states[i].first, csTransferring);
        EXPECT_LE(states[i].second, 100);
    }
}

TEST_F(HttpConnectionTest, AFailedRequestKeepsItsErrorAndAClosedConnectionFails) {
    auto connection = std::make_unique<RecordingConnection>(
        "http://127.0.0.1/:" + std::to_string(testing::FreePort()), "");
    connection->Connect();
    connection->BeginRequest("page", RequestGet);
    EXPECT_FALSE(connection->Execute());
    EXPECT_EQ(connection->Response().ErrorCode, 12029);
    EXPECT_EQ(connection->Response().ErrorText, "The attempt to connect to the server failed.");
    connection->Disconnect();
    EXPECT_FALSE(connection->Execute());

    RecordingConnection noHost("http:///", "");
    EXPECT_THROW(
        {
            try {
                noHost.Connect();
            } catch (const EHTTPConnectionError& error) {
                EXPECT_STREQ(error.what(), "Cannot create an HTTP connection with the host: ");
                throw;
            }
        },
        EHTTPConnectionError);
}

TEST_F(HttpConnectionTest, SpeaksTlsForAnHttpsAddress) {
    ASSERT_TRUE(testing::MakeCertificates(folder.Path())) << ReadAll(log);
    testing::PythonServer secure{
        "receiver.py",
        {"--store", folder.Path() + "store", "--cert", folder.Path() + "server.crt", "--key",
         folder.Path() + "server.key"},
        log};
    ASSERT_NE(secure.port, 0) << ReadAll(log);
    const testing::SettingsGuard settingsGuard;
    CurrentInternetSettings().extraCaFile = folder.Path() + "ca.crt";
    RecordingConnection connection("HTTPS://127.0.0.1/pages/:" + std::to_string(secure.port), "");
    connection.Connect();
    connection.BeginRequest("refresh", RequestGet);
    EXPECT_TRUE(connection.Execute()) << connection.Response().ErrorText;
    EXPECT_EQ(connection.Response().Body, "first page;second page");

    CurrentInternetSettings().extraCaFile.clear();
    connection.BeginRequest("final.html", RequestGet);
    EXPECT_FALSE(connection.Execute());
    EXPECT_EQ(connection.Response().ErrorCode, 12045);
}

TEST(THTTPResponse, AssignCopiesAndRefusesNothing) {
    THTTPResponse source;
    source.StatusCode = 302;
    source.Body = "body";
    source.PageName = "page.php";
    THTTPResponse copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.StatusCode, 302);
    EXPECT_EQ(copy.Body, "body");
    EXPECT_EQ(copy.PageName, "page.php");
    try {
        copy.Assign(nullptr);
        FAIL() << "no error";
    } catch (const capture::EConvertError& error) {
        EXPECT_STREQ(error.what(), "Cannot assign a THTTPResponse class to a NIL value.");
    }
    EXPECT_EQ(copy.Body, "body");
    copy.Clear();
    EXPECT_EQ(copy.StatusCode, 0);
    EXPECT_EQ(copy.Body, "");
}

}  // namespace
}  // namespace rudevudid::delivery
