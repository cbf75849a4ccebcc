#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace rudevudid::delivery {

// A failure of the reporter's socket client; the message carries the conversation so far.
class ERurudoSocketError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The silent end of an operation of a client whose QuietErrors is set: nothing is reported.
class ERurudoSocketAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// A small blocking IPv4 client for one conversation (TCP) or one query (UDP). Every wait is
// bounded: a reply must begin within `Timeout` and must have ended (kQuietTimeMs of silence)
// before new bytes arrive after `Timeout`, and it may hold at most kMaxReplySize bytes, so that
// a peer that keeps talking can neither hold the client nor fill its memory; connecting and
// every send are bounded by `Timeout` too. Errors raise ERurudoSocketError with the socket log
// appended. One thread uses an object at a time.
class TRurudoClientSocket {
  public:
    // How long the line must stay quiet before what arrived counts as complete.
    static constexpr int kQuietTimeMs = 1000;
    // The most bytes SendText hands to the socket at once.
    static constexpr std::size_t kChunkSize = 1024;
    // The largest reply taken: far above what any mail server says at once (its lines have at
    // most 512 bytes), far below what could hurt the failing program.
    static constexpr std::size_t kMaxReplySize = 64 * 1024;
    // The largest datagram: a UDP payload never holds more.
    static constexpr std::size_t kMaxDatagramSize = 65535;

    using ErrorEvent = std::function<void(TRurudoClientSocket&, int code, const std::string&)>;
    using SentEvent =
        std::function<void(TRurudoClientSocket&, std::size_t position, std::size_t total)>;
    // The IPv4 address of a host name, or nothing with the reason in `error`.
    using HostLookupFunction =
        std::function<std::optional<in_addr>(const std::string& host, std::string& error)>;

    TRurudoClientSocket(std::string host, uint16_t port, bool stream, uint32_t timeoutMs);
    virtual ~TRurudoClientSocket();
    TRurudoClientSocket(const TRurudoClientSocket&) = delete;
    TRurudoClientSocket& operator=(const TRurudoClientSocket&) = delete;

    // Opens and connects the socket; nothing when connected already. The address is the first
    // IPv4 address that HostLookup gives for Host. Raises "Invalid socket: ..." or
    // "Connection error: ..."; a host without an address is the connection error
    // "<host>: <reason>", before any socket is opened: no address is ever made up. A datagram
    // socket is bound to a random local port first.
    virtual void Connect();
    // Closes the socket and forgets the log; raises "Cannot close the socket: ..." when the
    // system refuses (the object then stays as it was). Nothing when not connected.
    virtual void Disconnect();

    // Bytes handed to the socket: 0 when not connected, -1 when the send timed out. Other
    // failures disconnect and raise "Error into "send": ...".
    long SendBuffer(const char* bytes, std::size_t count);
    // Sends `text` in chunks of kChunkSize, calling OnSent after each, and answers the sum of
    // what SendBuffer answered. Stops after the first chunk that was not sent whole: the bytes
    // after it would only corrupt the stream.
    long SendText(const std::string& text);
    // Receives at most `size` bytes; with size -1 answers the number of bytes waiting. A peer
    // that closed the connection or a receive error disconnects and raises
    // "Error into "recv": ...". An empty datagram is no error: it reads as 0 bytes.
    long Receive(char* buffer, long size);
    // Everything that arrives until the line stays quiet for kQuietTimeMs; possibly empty.
    // Raises "Reply too long." past kMaxReplySize bytes and "Reply not ended in time." when
    // bytes still arrive after Timeout.
    std::string ReadAvailable();
    // ReadAvailable until something arrives or Timeout has passed; possibly empty. The reply
    // must end as ReadAvailable says, counting Timeout from the start of the wait.
    std::string WaitData();
    // WaitData; raises "Socket timeout." when nothing arrived.
    std::string WaitDataOrFail();
    // The next datagram that is not empty, waiting at most until `deadline`; empty when none
    // came. Datagrams are not logged: they are no text, and a peer may send any number.
    std::string WaitDatagram(std::chrono::steady_clock::time_point deadline);

    const sockaddr_in& Address() const { return fAddress; }
    const std::string& Host() const { return fHost; }
    uint16_t Port() const { return fPort; }
    bool Stream() const { return fStream; }
    uint32_t Timeout() const { return fTimeout; }
    bool Connected() const { return fConnected; }
    int SocketHandle() const { return fSocketHandle; }
    // The conversation so far: the "Connected to" line, the replies received (of a long one its
    // beginning, see LogReceived), every command sent (see AppendToLog).
    const std::string& Log() const { return fLog; }

    ErrorEvent OnError;
    SentEvent OnSent;
    // The system's host lookup unless replaced (direct delivery asks its own DNS servers).
    HostLookupFunction HostLookup;
    bool QuietErrors = false;

  protected:
    // Raises a socket error with `message`, completed by the log when it does not hold it yet.
    [[noreturn]] void Fail(std::string message);
    // Adds sent text to the log; a long text (a whole mail) only with its beginning, so that
    // the log stays a readable message.
    void AppendToLog(const std::string& text);

  private:
    [[noreturn]] void FailWithError(const char* format, int code);
    // For send and receive errors: disconnects first, keeping the log in the message.
    [[noreturn]] void FailDisconnected(const char* format, int code);
    [[noreturn]] void Raise(const std::string& completeMessage);
    std::string Completed(std::string message) const;
    void ResetAddress();
    std::string ReadReply(std::chrono::steady_clock::time_point deadline);
    // Adds received bytes to the log, of one reply only its first kLoggedTextLimit bytes.
    void LogReceived(const std::string& reply, std::size_t newBytes);

    sockaddr_in fAddress{};
    std::string fHost;
    uint16_t fPort;
    bool fStream;
    uint32_t fTimeout;
    bool fConnected = false;
    int fSocketHandle = -1;
    std::string fLog;
};

}  // namespace rudevudid::delivery
