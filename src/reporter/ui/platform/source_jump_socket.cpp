/*
 * Sends one record as a datagram to each of four abstract Unix socket names and counts the sends
 * that went through whole.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "reporter/ui/source_jump.h"

namespace rudevudid::ui {

int SendSourceJump(const QByteArray& record) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    int received = 0;
    for (int slot = 0; slot < 4; ++slot) {
        const QByteArray name = SourceJumpSocketName(slot);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        // The zero first byte of the cleared address puts the name in Linux's abstract namespace;
        // the length covers that byte and the name, with no terminator.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (sendto(fd, record.constData(), size_t(record.size()), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&address), length) == record.size()) {
            ++received;
        }
    }
    close(fd);
    return received;
}

}  // namespace rudevudid::ui
