/*
 * A thin POSIX layer over IPv4 sockets for mail delivery: it opens sockets, binds them to a random
 * local port, bounds connects, and sends, receives and looks up names. Calls answer in errno
 * style: 0 or a byte count on success, and on failure an errno value or its negative.
 */
#include "reporter/outputs/mail/platform/socket_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "reporter/outputs/mail/platform/random_numbers.h"

namespace rudevudid::delivery::platform {

namespace {

// These defaults are the Linux default ephemeral range, used when the file cannot be read.
struct PortRange {
    uint32_t first = 32768;
    uint32_t last = 60999;
};

PortRange LocalPortRange() {
    PortRange range;
    std::ifstream file("/proc/sys/net/ipv4/ip_local_port_range");
    PortRange read;
    // A range is taken only when its first port is nonzero, its first port is not above its last,
    // and its last port is within 65535.
    if (file >> read.first >> read.last && read.first > 0 && read.first <= read.last &&
        read.last <= 65535) {
        range = read;
    }
    return range;
}

}  // namespace

int OpenSocket(bool stream) {
    return ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
}

std::optional<in_addr> LookupIPv4(const std::string& host, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    // EAI_SYSTEM means the cause is in errno; every other code has its own text.
    if (code != 0 || found == nullptr) {
        error = code == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(code);
        return std::nullopt;
    }
    // Only the first address found is used, and it is copied out before the list is freed.
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

std::string HostNotFoundText() {
    return ::gai_strerror(EAI_NONAME);
}

int BindRandomPort(int socket) {
    // The range is read once, at the first call.
    static const PortRange range = LocalPortRange();
    // A few tries: a port in use is skipped, a full range is left to the system.
    int error = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // The default range holds 60999 - 32768 + 1 = 28232 ports; the random number modulo that
        // count is added to 32768.
        address.sin_port = htons(
            static_cast<uint16_t>(range.first + RandomNumber() % (range.last - range.first + 1)));
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return 0;
        }
        error = errno;
        // Only a port in use leads to another try. Any other failure ends the loop with its errno,
        // and so do 16 ports in use.
        if (error != EADDRINUSE) {
            break;
        }
    }
    return error;
}

int ConnectSocket(int socket, const sockaddr_in& address, int timeoutMs) {
    // The connect itself runs non-blocking so that its wait can be bounded; the socket is
    // blocking again afterwards, with the same bound on every send.
    const int flags = ::fcntl(socket, F_GETFL);
    ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd entry{socket, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, timeoutMs);
            if (ready == 0) {
                error = ETIMEDOUT;
            } else if (ready < 0) {
                error = errno;
            } else {
                // Once poll reports the socket writable, SO_ERROR holds the connect's own result,
                // 0 on success.
                socklen_t length = sizeof error;
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
    }
    ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
    // Converts the timeout from milliseconds to seconds and microseconds; for example, 2500 gives
    // 2 seconds and 500000 microseconds.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return error;
}

long SendBytes(int socket, const char* bytes, std::size_t count) {
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE, and errors come back as a
    // negative errno.
    const ssize_t sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
    return sent >= 0 ? static_cast<long>(sent) : -static_cast<long>(errno);
}

long ReceiveBytes(int socket, char* buffer, std::size_t count) {
    const ssize_t received = ::recv(socket, buffer, count, 0);
    return received >= 0 ? static_cast<long>(received) : -static_cast<long>(errno);
}

// FIONREAD gives the number of bytes ready to read without consuming them.
long BytesWaiting(int socket) {
    int count = 0;
    if (::ioctl(socket, FIONREAD, &count) != 0) {
        return -static_cast<long>(errno);
    }
    return count;
}

bool WaitReadable(int socket, int timeoutMs) {
    pollfd entry{socket, POLLIN, 0};
    // A negative timeout means no wait at all rather than poll's endless one; the answer is true
    // only when poll reports the socket ready.
    return ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0;
}

int CloseSocket(int socket) {
    return ::close(socket) == 0 ? 0 : errno;
}

std::string SystemErrorText(int code) {
    return std::strerror(code);
}

}  // namespace rudevudid::delivery::platform
