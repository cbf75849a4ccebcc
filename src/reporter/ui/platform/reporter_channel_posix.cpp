/*
 * Links the companion to the reporter over one socket descriptor. A QSocketNotifier calls
 * ReadAvailable when data arrives; it drains the socket, splits it into lines and emits
 * MessageReceived for each JSON object, or Closed at end of file or on a read error. Send writes
 * one formatted line.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdio>

#include "reporter/ui/reporter_channel.h"

namespace rudevudid::ui {

ReporterChannel::ReporterChannel(int fd, QObject* parent)
    : QObject(parent), fd_(fd), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
    // A reporter that dies must end the companion through end of file, not kill it by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // Non-blocking, so ReadAvailable can read until EAGAIN without stalling the event loop;
    // close-on-exec keeps the socket out of programs the companion starts.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    connect(notifier_, &QSocketNotifier::activated, this, &ReporterChannel::ReadAvailable);
}

ReporterChannel::~ReporterChannel() {
    close(fd_);
}

void ReporterChannel::ReadAvailable() {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (got <= 0) {
            // Disabled so the notifier stops firing on the finished descriptor.
            notifier_->setEnabled(false);
            emit Closed();
            return;
        }
        for (const QByteArray& line : splitter_.Feed(buffer, got)) {
            // Blank lines are skipped without a warning.
            if (line.trimmed().isEmpty()) {
                continue;
            }
            if (auto message = ParseLine(line)) {
                emit MessageReceived(*message);
            } else {
                std::fprintf(stderr, "rudevudid-ui: ignored a line that is no JSON object\n");
            }
        }
    }
}

bool ReporterChannel::Send(const QJsonObject& message) {
    const QByteArray line = FormatLine(message);
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t put =
            send(fd_, line.constData() + done, size_t(line.size() - done), MSG_NOSIGNAL);
        if (put >= 0) {
            done += put;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The socket buffer is full: wait up to a second for room, then try again, as often as
            // needed.
            pollfd wait{fd_, POLLOUT, 0};
            poll(&wait, 1, 1000);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace rudevudid::ui
