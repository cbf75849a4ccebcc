#include "reporter/delivery/mail/platform/socket_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rudevudid::delivery::platform {

int OpenSocket(bool stream) {
    return ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
}

std::optional<in_addr> LookupIPv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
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
                socklen_t length = sizeof error;
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
    }
    ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return error;
}

long SendBytes(int socket, const char* bytes, std::size_t count) {
    const ssize_t sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
    return sent >= 0 ? static_cast<long>(sent) : -static_cast<long>(errno);
}

long ReceiveBytes(int socket, char* buffer, std::size_t count) {
    const ssize_t received = ::recv(socket, buffer, count, 0);
    return received >= 0 ? static_cast<long>(received) : -static_cast<long>(errno);
}

long BytesWaiting(int socket) {
    int count = 0;
    if (::ioctl(socket, FIONREAD, &count) != 0) {
        return -static_cast<long>(errno);
    }
    return count;
}

bool WaitReadable(int socket, int timeoutMs) {
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0;
}

int CloseSocket(int socket) {
    return ::close(socket) == 0 ? 0 : errno;
}

std::string SystemErrorText(int code) {
    return std::strerror(code);
}

}  // namespace rudevudid::delivery::platform
