#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <optional>
#include <string>

// The few socket calls the reporter's mail client makes, on POSIX sockets. Every function
// answers the system's error number instead of throwing; the client turns them into its own
// messages.
namespace rudevudid::delivery::platform {

// A new IPv4 socket, stream (TCP) or datagram (UDP), or -1 with errno set.
int OpenSocket(bool stream);

// The first IPv4 address the system's host lookup gives for `host` (a name or a dotted
// address). Nothing when the lookup fails, with the system's text for why in `error`.
std::optional<in_addr> LookupIPv4(const std::string& host, std::string& error);

// The system's text for a host name that has no address.
std::string HostNotFoundText();

// Binds a datagram socket to a random port of the system's range for local ports, so that an
// answer cannot be forged by guessing the port. Answers 0, or errno when the socket cannot be
// bound (a socket left unbound gets a port from the system when it connects).
int BindRandomPort(int socket);

// Connects the socket in blocking mode. A peer that does not answer ends the attempt after
// `timeoutMs` with ETIMEDOUT, instead of the system's minutes of retries. Answers 0 or errno.
int ConnectSocket(int socket, const sockaddr_in& address, int timeoutMs);

// Sends bytes without SIGPIPE. Sending waits at most the time-out given to ConnectSocket for
// room in the system's buffer. Answers the count sent, or -errno.
long SendBytes(int socket, const char* bytes, std::size_t count);

// Receives at most `count` bytes. Answers the count (0: the peer closed), or -errno.
long ReceiveBytes(int socket, char* buffer, std::size_t count);

// The number of bytes that can be read at once (the next datagram's size for UDP), 0 when
// none, or -errno.
long BytesWaiting(int socket);

// Waits at most `timeoutMs` until the socket can be read from, has an error or was closed by
// its peer. Answers whether it can.
bool WaitReadable(int socket, int timeoutMs);

// Closes the socket; answers 0 or errno.
int CloseSocket(int socket);

// The system's text for an error number.
std::string SystemErrorText(int code);

}  // namespace rudevudid::delivery::platform
