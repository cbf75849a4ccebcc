/*
 * Tests TRurudoClientSocket and TRurudoClientSMTP against real peers on the loopback interface.
 * LoopbackPeer listens on a port the system picks and runs a given function on its own thread for
 * the one connection it accepts. ScriptedPeer writes one reply per command line read, and
 * EndlessPeer keeps writing until the client leaves. The tests cover hosts that do not resolve,
 * replies that never end or pass kMaxReplySize, how pauses group lines into replies, replies
 * without digits, QuietErrors with OnError, and an idle socket and Disconnect.
 */
#include "reporter/outputs/mail/client_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/outputs/mail/smtp_client.h"

namespace rudevudid::delivery {
namespace {

// A socket listening on 127.0.0.1 and a port the system chose, which it tells in `port`.
int ListenOnLoopback(uint16_t& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port stays 0, so bind takes a free port, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A peer on 127.0.0.1 and a port the system chose: `serve` runs on a thread of its own with
// the one connection the peer accepts, which is closed after it.
class LoopbackPeer {
  public:
    // The listener and port are set before the thread starts, so the thread's accept has a valid
    // socket and the caller can read port as soon as the constructor returns.
    explicit LoopbackPeer(std::function<void(int connection)> serve) {
        listener = ListenOnLoopback(port);
        peer = std::thread([this, serve = std::move(serve)] {
            const int connection = ::accept(listener, nullptr, nullptr);
            serve(connection);
            ::close(connection);
        });
    }
    // Joining first waits until serve has returned and the connection is closed, and only then is
    // the listener closed.
    ~LoopbackPeer() {
        peer.join();
        ::close(listener);
    }
    // Copying is deleted because the thread captures this.
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // Public so that a test can point its client at the peer.
    uint16_t port = 0;

  private:
    int listener = -1;
    std::thread peer;
};

// One reply of a scripted peer: its pieces, each written after its pause in milliseconds.
using Reply = std::vector<std::pair<int, std::string>>;

// A peer that writes the first reply at once and each further reply after a command line of
// the client. It then keeps the connection open until the client closes it.
class ScriptedPeer : public LoopbackPeer {
  public:
    // The script is moved into the lambda, which the thread owns for its whole run.
    explicit ScriptedPeer(std::vector<Reply> script)
        : LoopbackPeer([script = std::move(script)](int connection) {
              for (std::size_t reply = 0; reply < script.size(); ++reply) {
                  // Before each reply but the first, one command line is read a byte at a time up
                  // to '\n'. The loop stops early on end of stream or error. c starts at 0, so the
                  // loop is always entered.
                  for (char c = 0; reply > 0 && c != '\n';) {
                      if (::recv(connection, &c, 1, 0) != 1) {
                          break;
                      }
                  }
                  // Each piece waits its own pause. For example, {300, "250 second\r\n"} is sent
                  // 300 ms after the piece before it.
                  for (const auto& [pause, text] : script[reply]) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                      ::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
                  }
              }
              // Draining until recv returns 0 keeps the peer from closing first, so any end of the
              // connection comes from the client.
              char buffer[256];
              while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
              }
          }) {}
};

// A peer that writes `text` again and again, after each a pause of `pauseMs`, until the client
// goes away.
class EndlessPeer : public LoopbackPeer {
  public:
    EndlessPeer(std::string text, int pauseMs)
        : LoopbackPeer([text = std::move(text), pauseMs](int connection) {
              // Once the client has gone, send fails. MSG_NOSIGNAL makes it return -1 instead of
              // raising SIGPIPE, which ends the loop.
              while (::send(connection, text.data(), text.size(), MSG_NOSIGNAL) > 0) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
              }
          }) {}
};

// The error that connecting to the peer raised, the client closed after it.
std::string GreetingError(uint16_t port, uint32_t timeoutMs) {
    // Connect of the SMTP client also reads the greeting, so the greeting's own failures surface
    // here.
    TRurudoClientSMTP client("127.0.0.1", port, timeoutMs);
    try {
        client.Connect();
    } catch (const ERurudoSocketError& error) {
        return error.what();
    }
    return "";
}

TEST(ClientSocket, AHostWithoutAddressIsNeverConnected) {
    // Where a made-up 0.0.0.0 would have connected.
    uint16_t port = 0;
    // The listener is never accepted on, so any connect attempt would stay pending on it.
    const int listener = ListenOnLoopback(port);
    struct Case {
        const char* name;
        const char* host;
        bool ownLookup;
        const char* error;
    };
    // The .invalid domain never resolves through the system's lookup, so only the prefix of that
    // error is checked. With HostLookup, the empty optional and its error text make the whole
    // message, and the socket log is still empty.
    static constexpr Case kCases[] = {
        {"the system's lookup", "smtp.invalid", false, "Connection error: \"smtp.invalid: "},
        {"a lookup of the caller's", "mx.mail.test", true,
         "Connection error: \"mx.mail.test: not here\"\r\nSocket log:\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TRurudoClientSocket client(c.host, port, true, 5000);
        if (c.ownLookup) {
            client.HostLookup = [](const std::string&, std::string& error) {
                error = "not here";
                return std::optional<in_addr>();
            };
        }
        try {
            client.Connect();
            ADD_FAILURE() << "connected";
        } catch (const ERurudoSocketError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.error)) << error.what();
        }
        EXPECT_FALSE(client.Connected());
        // POLLIN on a listening socket means a connection is pending, so a zero result with no
        // wait proves that no connect reached the port.
        pollfd pending{listener, POLLIN, 0};
        EXPECT_EQ(::poll(&pending, 1, 0), 0);
    }
    ::close(listener);
}

TEST(ClientSocket, APeerThatNeverEndsItsReplyFailsIt) {
    struct Case {
        const char* name;
        const char* text;
        int pauseMs;
        const char* error;
    };
    // The endless lines are all "220-" continuations, so the reply grows until the size limit. The
    // lone "2" every 50 ms never ends a line, stays small, and runs out the 1500 ms instead.
    static constexpr Case kCases[] = {
        {"endless lines", "220-more to come\r\n220-and more\r\n", 0, "Reply too long."},
        {"a byte at a time", "2", 50, "Reply not ended in time."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EndlessPeer peer(c.text, c.pauseMs);
        const std::string error = GreetingError(peer.port, 1500);
        // The message is the reason, then the socket log, which starts with the connect line.
        EXPECT_TRUE(error.starts_with(std::string(c.error) + "\r\nSocket log:\r\nConnected to "))
            << error.substr(0, 200);
        // The message keeps the beginning of the reply, not all of it.
        EXPECT_LT(error.size(), 17u * 1024) << error.substr(0, 200);
    }
}

TEST(ClientSocket, AReplyMayHoldUpToItsLimit) {
    struct Case {
        std::size_t size;
        bool taken;
    };
    // The boundary is exact: kMaxReplySize bytes pass, and one more fails.
    static constexpr Case kCases[] = {{TRurudoClientSocket::kMaxReplySize, true},
                                      {TRurudoClientSocket::kMaxReplySize + 1, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        // Each line is 76 bytes: 4 for "250-", 70 x's and CRLF. Lines are added while another
        // still fits below the size, and the last line's 6 bytes of "250 " and CRLF plus its y's
        // fill the rest exactly.
        std::string line = "250-" + std::string(70, 'x') + "\r\n";
        std::string reply;
        while (reply.size() + line.size() < c.size) {
            reply += line;
        }
        reply += "250 " + std::string(c.size - reply.size() - 6, 'y') + "\r\n";
        ASSERT_EQ(reply.size(), c.size);
        // The greeting comes at once, and the big reply comes after the EHLO line.
        ScriptedPeer peer({{{0, "220 ready\r\n"}}, {{0, reply}}});
        TRurudoClientSMTP client("127.0.0.1", peer.port, 10000);
        client.Connect();
        if (c.taken) {
            EXPECT_TRUE(client.SendCommand("EHLO pc", {250}));
            // The log does not keep the whole large reply. It ends in a bracketed note closing
            // with " more bytes]".
            EXPECT_TRUE(client.Log().ends_with(" more bytes]\r\n")) << client.Log().size();
        } else {
            EXPECT_THROW(client.SendCommand("EHLO pc", {250}), ERurudoSocketError);
        }
    }
}

TEST(ClientSocket, LinesArrivingWithinTheQuietTimeFormOneReply) {
    ScriptedPeer peer(
        {{{0, "220 ready\r\n"}}, {{0, "250-first line\r\n"}, {300, "250 second\r\n"}}});
    TRurudoClientSMTP client("127.0.0.1", peer.port, 10000);
    client.Connect();
    EXPECT_TRUE(client.SendCommand("EHLO pc", {250}));
    EXPECT_TRUE(client.Log().ends_with("EHLO pc\r\n250-first line\r\n250 second\r\n"));
}

TEST(ClientSocket, AReplySplitByALongPauseAnswersTheNextCommand) {
    // "250 first part" is complete on its own. The 354 comes 2500 ms later without any DATA having
    // been read by the peer, so the client must take the 250 alone for RCPT and the late 354 for
    // DATA.
    ScriptedPeer peer(
        {{{0, "220 ready\r\n"}}, {{0, "250 first part\r\n"}, {2500, "354 later\r\n"}}});
    TRurudoClientSMTP client("127.0.0.1", peer.port, 10000);
    client.Connect();
    EXPECT_TRUE(client.SendCommand("RCPT TO:<a@b.test>", {250}));
    EXPECT_TRUE(client.SendCommand("DATA", {354}));
    EXPECT_TRUE(client.Log().ends_with("250 first part\r\nDATA\r\n354 later\r\n")) << client.Log();
}

TEST(ClientSocket, RepliesWithoutDigitsAreRefused) {
    ScriptedPeer peer({{{0, "220 ready\r\n"}}, {{0, "OK fine\r\n"}}});
    TRurudoClientSMTP client("127.0.0.1", peer.port, 10000);
    client.Connect();
    try {
        client.SendCommand("NOOP", {250});
        ADD_FAILURE() << "accepted";
    } catch (const ERurudoSocketError& error) {
        // The error's message is the log as it stands, ending in the command and the refused
        // reply.
        EXPECT_EQ(error.what(), client.Log());
        EXPECT_TRUE(client.Log().ends_with("NOOP\r\nOK fine\r\n"));
    }
    // After that failure a further SendCommand returns false instead of throwing.
    EXPECT_FALSE(client.SendCommand("", {250}));
}

TEST(ClientSocket, QuietErrorsAbortSilentlyAfterTellingTheErrorEvent) {
    // The expected "Connection refused" shows that nothing listens on this port.
    TRurudoClientSocket client("127.0.0.1", testing::FreePort(false), true, 5000);
    client.QuietErrors = true;
    std::vector<std::pair<int, std::string>> errors;
    client.OnError = [&](TRurudoClientSocket&, int code, const std::string& message) {
        errors.emplace_back(code, message);
    };
    // With QuietErrors, Connect throws ERurudoSocketAbort rather than ERurudoSocketError, and only
    // after OnError has been called with code -1 and the full message.
    EXPECT_THROW(client.Connect(), ERurudoSocketAbort);
    EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{
                          {-1, "Connection error: \"Connection refused\"\r\nSocket log:\r\n"}}));
    EXPECT_FALSE(client.Connected());
}

TEST(ClientSocket, NothingIsSentOrReceivedWithoutAConnectionAndDisconnectForgetsTheLog) {
    // Never connected, so every I/O call returns 0.
    TRurudoClientSocket idle("127.0.0.1", 1, true, 1000);
    char byte;
    EXPECT_EQ(idle.SendBuffer("x", 1), 0);
    EXPECT_EQ(idle.Receive(&byte, 1), 0);
    // Even a null buffer with a negative size gives 0.
    EXPECT_EQ(idle.Receive(nullptr, -1), 0);

    ScriptedPeer peer({{{0, "220 ready\r\n"}}});
    TRurudoClientSocket client("localhost", peer.port, true, 10000);
    client.Connect();
    // "localhost" is resolved, and the log names the numeric address.
    EXPECT_EQ(client.Log(), "Connected to 127.0.0.1 port " + std::to_string(peer.port) + "\r\n");
    EXPECT_EQ(client.WaitDataOrFail(), "220 ready\r\n");
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    // Disconnect resets the handle to -1 and empties the log.
    EXPECT_EQ(client.SocketHandle(), -1);
    EXPECT_EQ(client.Log(), "");
}

}  // namespace
}  // namespace rudevudid::delivery
