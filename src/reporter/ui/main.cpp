// rudevudid-ui: the reporter's dialog companion. The reporter starts it with one end of a socket
// pair (--fd N), sends it what to show as JSON lines and reads back the user's decisions; the
// program ends when the socket closes. docs/dialog-companion.md describes the conversation.

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "reporter/ui/clipboard_keeper.h"
#include "reporter/ui/companion.h"
#include "reporter/ui/reporter_channel.h"

namespace {

using namespace rudevudid::ui;

struct Arguments {
    int fd = -1;
    bool keepClipboard = false;
};

bool Parse(int argc, char** argv, Arguments* arguments) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fd") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long fd = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || fd < 0 || fd > 1 << 20) {
                return false;
            }
            arguments->fd = int(fd);
        } else if (std::strcmp(argv[i], "--keep-clipboard") == 0) {
            arguments->keepClipboard = true;
        } else {
            return false;
        }
    }
    return arguments->fd >= 0;
}

// A display to show windows on: the environment names an X or Wayland display, or a Qt platform
// that needs none (offscreen, vnc, ...).
bool HasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) {
        return true;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
           std::strncmp(platform, "wayland", 7) != 0;
}

int KeepClipboard(int argc, char** argv, int fd) {
    const QString text = QString::fromUtf8(ReadHandedText(fd));
    QApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
        if (!clipboard->ownsClipboard()) {
            QCoreApplication::quit();
        }
    });
    QTimer::singleShot(kClipboardKeepMs, &app, &QCoreApplication::quit);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!Parse(argc, argv, &arguments)) {
        std::fprintf(stderr, "usage: rudevudid-ui --fd N\n");
        return 2;
    }
    if (arguments.keepClipboard) {
        return HasDisplay() ? KeepClipboard(argc, argv, arguments.fd) : 0;
    }
    const bool canShow = HasDisplay();
    std::unique_ptr<QCoreApplication> app;
    if (canShow) {
        auto* gui = new QApplication(argc, argv);
        gui->setQuitOnLastWindowClosed(false);
        app.reset(gui);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    ReporterChannel channel(arguments.fd);
    Companion companion(&channel, canShow);
    QObject::connect(&companion, &Companion::Finished, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return app->exec() == 0 ? 0 : 1;
}
