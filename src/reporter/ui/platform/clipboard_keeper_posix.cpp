#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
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
    const char* argv[] = {path.c_str(), "--keep-clipboard", "--fd", "3", nullptr};
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            // The keeper holds nothing of the reporter's: whoever reads the failing program's
            // output must not wait for a keeper that lives on for minutes.
            const int text = pipeFds[0] < 3 ? fcntl(pipeFds[0], F_DUPFD, 3) : pipeFds[0];
            const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
            for (int fd = 0; fd < 3; ++fd) {
                dup2(null, fd);
            }
            if (text == 3) {
                fcntl(3, F_SETFD, 0);
            } else {
                dup2(text, 3);
            }
            close_range(4, ~0U, 0);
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
