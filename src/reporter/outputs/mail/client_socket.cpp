/*
 * Implements a blocking IPv4 client on top of the platform socket functions and keeps a text log
 * of the conversation, which every raised error carries. Connect resolves the host, opens and
 * connects the socket and starts the log. SendText splits text into chunks for SendBuffer, and
 * every read rests on Receive, which either counts the waiting bytes or receives them. ReadReply
 * gathers bytes until the line stays quiet, within limits of size and time; ReadAvailable,
 * WaitData and WaitDataOrFail wrap it with Timeout, while WaitDatagram reads single datagrams.
 * Every failure goes through Raise, which calls OnError and then throws.
 */
#include "reporter/outputs/mail/client_socket.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "reporter/outputs/mail/platform/socket_posix.h"

namespace rudevudid::delivery {
namespace {

using Clock = std::chrono::steady_clock;

// The longest text of one sent command that the log keeps whole.
constexpr std::size_t kLoggedTextLimit = 16 * 1024;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 0, which callers read as time up and which makes
    // WaitReadable look without waiting.
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string Formatted(const char* format, const std::string& value) {
    // The first call only measures: for "Error: %s" and "x" it answers 8, and the second call may
    // write 9 bytes, the terminator landing on the string's own terminating byte.
    const int length = std::snprintf(nullptr, 0, format, value.c_str());
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, value.c_str());
    return text;
}

}  // namespace

TRurudoClientSocket::TRurudoClientSocket(std::string host, uint16_t port, bool stream,
                                         uint32_t timeoutMs)
    : fHost(std::move(host)), fPort(port), fStream(stream), fTimeout(timeoutMs) {
    ResetAddress();
}

TRurudoClientSocket::~TRurudoClientSocket() {
    if (fConnected) {
        platform::CloseSocket(fSocketHandle);
    }
}

void TRurudoClientSocket::ResetAddress() {
    fAddress = sockaddr_in{};
    fAddress.sin_family = AF_INET;
}

void TRurudoClientSocket::Fail(std::string message) {
    Raise(Completed(std::move(message)));
}

std::string TRurudoClientSocket::Completed(std::string message) const {
    // An empty log adds nothing, and a message that already contains the log does not get it a
    // second time.
    if (fLog.empty() || message.find(fLog) == std::string::npos) {
        message += "\r\nSocket log:\r\n" + fLog;
    }
    return message;
}

void TRurudoClientSocket::FailDisconnected(const char* format, int code) {
    // The message is made before the log is forgotten, so that it still tells what was said.
    std::string message = Completed(Formatted(format, platform::SystemErrorText(code)));
    // Disconnect may raise as well; that error is dropped so the send or receive error is the one
    // reported.
    try {
        Disconnect();
    } catch (const ERurudoSocketError&) {
    }
    Raise(std::move(message));
}

void TRurudoClientSocket::Raise(const std::string& message) {
    // OnError hears of every failure, with code -1, even when QuietErrors turns the exception into
    // a silent ERurudoSocketAbort.
    if (OnError) {
        OnError(*this, -1, message);
    }
    if (QuietErrors) {
        throw ERurudoSocketAbort();
    }
    throw ERurudoSocketError(message);
}

void TRurudoClientSocket::FailWithError(const char* format, int code) {
    Fail(Formatted(format, platform::SystemErrorText(code)));
}

void TRurudoClientSocket::AppendToLog(const std::string& text) {
    // Text up to 16 KiB is logged whole; a 20,000-byte mail logs its first 16,384 bytes and a note
    // of 3,616 more.
    if (text.size() <= kLoggedTextLimit) {
        fLog += text;
        return;
    }
    fLog.append(text, 0, kLoggedTextLimit);
    fLog += "\r\n[... " + std::to_string(text.size() - kLoggedTextLimit) + " more bytes]\r\n";
}

void TRurudoClientSocket::Connect() {
    if (fConnected) {
        return;
    }
    std::string lookupError;
    const std::optional<in_addr> address =
        HostLookup ? HostLookup(fHost, lookupError) : platform::LookupIPv4(fHost, lookupError);
    if (!address) {
        // Never a made-up address: 0.0.0.0 would reach whatever listens on this machine.
        Fail(Formatted("Connection error: \"%s\"", fHost + ": " + lookupError));
    }
    const int handle = platform::OpenSocket(fStream);
    if (handle < 0) {
        FailWithError("Invalid socket: \"%s\".", errno);
    }
    if (!fStream) {
        // Unbound, the port would still be the system's choice; bound, it is unforeseeable.
        platform::BindRandomPort(handle);
    }
    ResetAddress();
    fAddress.sin_addr = *address;
    fAddress.sin_port = htons(fPort);
    // A failed connect closes the handle here, because fConnected is still false and neither
    // Disconnect nor the destructor would close it.
    if (const int error = platform::ConnectSocket(handle, fAddress, static_cast<int>(fTimeout))) {
        platform::CloseSocket(handle);
        FailWithError("Connection error: \"%s\"", error);
    }
    fSocketHandle = handle;
    fConnected = true;
    // s_addr is in network byte order, so its first byte in memory is the first number of the
    // dotted address.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&fAddress.sin_addr.s_addr);
    char line[64];
    std::snprintf(line, sizeof line, "Connected to %d.%d.%d.%d port %d\r\n", bytes[0], bytes[1],
                  bytes[2], bytes[3], fPort);
    // The log restarts with this line, so it holds only the current connection.
    fLog = line;
}

void TRurudoClientSocket::Disconnect() {
    if (!fConnected) {
        return;
    }
    // When closing fails, the raise leaves the handle, the state and the log as they were.
    if (const int error = platform::CloseSocket(fSocketHandle)) {
        FailWithError("Cannot close the socket: \"%s\"", error);
    }
    fSocketHandle = -1;
    fConnected = false;
    ResetAddress();
    fLog.clear();
}

long TRurudoClientSocket::SendBuffer(const char* bytes, std::size_t count) {
    if (!fConnected) {
        return 0;
    }
    const long sent = platform::SendBytes(fSocketHandle, bytes, count);
    if (sent >= 0) {
        return sent;
    }
    // SendBytes answers a count or a negated error code, which is turned back into the errno value
    // here.
    const int code = static_cast<int>(-sent);
    if (code == EAGAIN || code == EWOULDBLOCK) {
        return -1;
    }
    FailDisconnected("Error into \"send\": \"%s\"", code);
}

long TRurudoClientSocket::SendText(const std::string& text) {
    long sum = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t count = std::min(kChunkSize, text.size() - position);
        const long sent = SendBuffer(text.data() + position, count);
        sum += sent;
        position += count;
        if (OnSent) {
            OnSent(*this, position + 1, text.size());
        }
        if (sent != static_cast<long>(count)) {
            break;
        }
    }
    return sum;
}

long TRurudoClientSocket::Receive(char* buffer, long size) {
    if (!fConnected) {
        return 0;
    }
    // Size -1 only asks how many bytes are queued and never raises; any answer not above zero
    // reads as none.
    if (size == -1) {
        const long waiting = platform::BytesWaiting(fSocketHandle);
        return waiting > 0 ? waiting : 0;
    }
    const long received = platform::ReceiveBytes(fSocketHandle, buffer, static_cast<size_t>(size));
    // Received bytes always count; zero counts only when zero was asked for, or on a datagram
    // socket, where an empty datagram is valid.
    if (received > 0 || (received == 0 && (size == 0 || !fStream))) {
        return received;
    }
    // A stream whose peer has gone reads as empty: that is a reset connection, not a reply
    // that is still on its way.
    const int code = received == 0 ? ECONNRESET : static_cast<int>(-received);
    // Nothing ready yet is no error and reads as 0 bytes.
    if (code == EAGAIN || code == EWOULDBLOCK) {
        return 0;
    }
    FailDisconnected("Error into \"recv\": \"%s\"", code);
}

void TRurudoClientSocket::LogReceived(const std::string& reply, std::size_t newBytes) {
    // before is where the new bytes start: a reply growing from 16,380 to 16,390 bytes logs 4 of
    // its 10 new bytes, and later bytes are not logged.
    const std::size_t before = reply.size() - newBytes;
    if (before < kLoggedTextLimit) {
        fLog.append(reply, before, std::min(newBytes, kLoggedTextLimit - before));
    }
}

std::string TRurudoClientSocket::ReadReply(Clock::time_point deadline) {
    std::string reply;
    // Notes in the log how many bytes of the reply lie beyond the logged part; it runs on each way
    // out.
    const auto noteCut = [&] {
        if (reply.size() > kLoggedTextLimit) {
            fLog +=
                "\r\n[... " + std::to_string(reply.size() - kLoggedTextLimit) + " more bytes]\r\n";
        }
    };
    std::vector<char> buffer;
    while (fConnected) {
        const long waiting = Receive(nullptr, -1);
        if (waiting <= 0) {
            // Readable with nothing to read: the peer closed or an error waits (a datagram's
            // "port unreachable"); receiving tells which and raises.
            if (reply.empty() && platform::WaitReadable(fSocketHandle, 0)) {
                char probe;
                if (Receive(&probe, 1) == 1) {
                    reply += probe;
                    LogReceived(reply, 1);
                    continue;
                }
            }
            break;
        }
        // Only a reply that has begun is held to the deadline; the wait for the first byte is
        // bounded by the callers.
        if (!reply.empty() && Clock::now() > deadline) {
            // A peer that trickles bytes would otherwise never let the reply end.
            noteCut();
            Fail("Reply not ended in time.");
        }
        // One byte more than a reply may hold tells that it holds too much.
        const std::size_t room = kMaxReplySize + 1 - reply.size();
        // Reading at most room bytes caps the reply at kMaxReplySize + 1: at 65,530 bytes with 100
        // waiting, 7 are read, and the reply of 65,537 bytes fails as too long.
        buffer.resize(std::min(static_cast<std::size_t>(waiting), room));
        const long received = Receive(buffer.data(), static_cast<long>(buffer.size()));
        reply.append(buffer.data(), static_cast<std::size_t>(received));
        LogReceived(reply, static_cast<std::size_t>(received));
        if (reply.size() > kMaxReplySize) {
            noteCut();
            Fail("Reply too long.");
        }
        // The quiet window restarts after every chunk, so a reply ends only after kQuietTimeMs
        // with no new bytes.
        const auto quietEnd = Clock::now() + std::chrono::milliseconds(kQuietTimeMs);
        while (fConnected && Receive(nullptr, -1) == 0) {
            const int left = MillisecondsLeft(quietEnd);
            // The inner loop ends when bytes wait, when the quiet time runs out, or when the
            // socket turns readable with nothing queued, which the check below also takes as the
            // end of the reply.
            if (left == 0 || !platform::WaitReadable(fSocketHandle, left) ||
                Receive(nullptr, -1) == 0) {
                break;
            }
        }
        if (Receive(nullptr, -1) == 0) {
            break;
        }
    }
    noteCut();
    return reply;
}

std::string TRurudoClientSocket::ReadAvailable() {
    // The reply's deadline is Timeout from now, so bytes still trickling in after it raise.
    return ReadReply(Clock::now() + std::chrono::milliseconds(fTimeout));
}

std::string TRurudoClientSocket::WaitData() {
    // One deadline covers the whole wait: each ReadReply and each WaitReadable gets only what is
    // left of it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(fTimeout);
    for (;;) {
        std::string data = ReadReply(deadline);
        const int left = MillisecondsLeft(deadline);
        if (!data.empty() || left == 0 || !fConnected) {
            return data;
        }
        // Sleeps until bytes arrive or the time left runs out; the loop then reads again and
        // returns empty only once no time is left or the socket is disconnected.
        platform::WaitReadable(fSocketHandle, left);
    }
}

std::string TRurudoClientSocket::WaitDataOrFail() {
    std::string data = WaitData();
    if (data.empty()) {
        Fail("Socket timeout.");
    }
    return data;
}

std::string TRurudoClientSocket::WaitDatagram(Clock::time_point deadline) {
    std::string datagram;
    while (fConnected) {
        // One look at the socket even when the time is up: an answer may already be there.
        if (!platform::WaitReadable(fSocketHandle, MillisecondsLeft(deadline))) {
            return "";
        }
        // The buffer is sized for the largest UDP payload so that one receive takes a datagram
        // whole, then it is cut to the bytes received; an empty datagram and nothing ready both
        // read as 0 and loop on.
        datagram.resize(kMaxDatagramSize);
        const long received = Receive(datagram.data(), static_cast<long>(datagram.size()));
        datagram.resize(static_cast<std::size_t>(std::max(received, 0L)));
        if (!datagram.empty()) {
            return datagram;
        }
        if (MillisecondsLeft(deadline) == 0) {
            return "";
        }
    }
    return "";
}

}  // namespace rudevudid::delivery
