#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "reporter/ui/clipboard_keeper.h"

namespace rudevudid::ui {
namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= size_t(put);
    }
    return true;
}

}  // namespace

bool HandOverClipboard(const QString& program, const QByteArray& utf8Text) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    // Everything the children need is made before fork: between fork and exec only
    // async-signal-safe calls are allowed in a process with threads.
    const std::string path = program.toStdString();
    const std::string fdText = std::to_string(pipeFds[0]);
    const char* argv[] = {path.c_str(), "--keep-clipboard", "--fd", fdText.c_str(), nullptr};
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            fcntl(pipeFds[0], F_SETFD, 0);
            execv(argv[0], const_cast<char* const*>(argv));
        }
        _exit(0);
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool written = WriteAll(pipeFds[1], utf8Text.constData(), size_t(utf8Text.size()));
    close(pipeFds[1]);
    return written;
}

QByteArray ReadHandedText(int fd) {
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, got);
    }
    close(fd);
    return text;
}

}  // namespace rudevudid::ui
