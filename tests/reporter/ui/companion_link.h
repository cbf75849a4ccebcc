#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>
#include <vector>

#include "reporter/ui/companion.h"
#include "reporter/ui/line_protocol.h"
#include "reporter/ui/reporter_channel.h"

namespace rudevudid::ui {

// The companion behind a real socket pair, driven from the reporter's end. Every wait lets the
// event loop run: the companion reads and answers there.
class CompanionLink {
  public:
    CompanionLink() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return;
        }
        reporter_ = pair[1];
        fcntl(reporter_, F_SETFL, O_NONBLOCK);
        channel_ = std::make_unique<ReporterChannel>(pair[0]);
        Replace(true);
    }
    ~CompanionLink() {
        companion_.reset();
        channel_.reset();
        if (reporter_ >= 0) {
            close(reporter_);
        }
    }
    CompanionLink(const CompanionLink&) = delete;
    CompanionLink& operator=(const CompanionLink&) = delete;

    bool Connected() const { return reporter_ >= 0; }
    Companion* companion() const { return companion_.get(); }

    // A new companion, with or without a display, on the same channel; the old one goes first.
    Companion* Replace(bool display) {
        companion_.reset();
        companion_ = std::make_unique<Companion>(channel_.get(), display);
        return companion_.get();
    }

    void Write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t put =
                write(reporter_, bytes.constData() + done, size_t(bytes.size() - done));
            if (put > 0) {
                done += put;
            } else {
                QTest::qWait(5);
            }
        }
    }

    void Send(const QJsonObject& message) { Write(FormatLine(message)); }

    // The next message from the companion; empty when none came within `timeoutMs`.
    QJsonObject Next(int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (received_.empty() && timer.elapsed() < timeoutMs) {
            char buffer[65536];
            const ssize_t got = read(reporter_, buffer, sizeof buffer);
            if (got > 0) {
                for (QByteArray& line : splitter_.Feed(buffer, got)) {
                    received_.push_back(std::move(line));
                }
            } else {
                QTest::qWait(10);
            }
        }
        if (received_.empty()) {
            return {};
        }
        const QJsonObject message = QJsonDocument::fromJson(received_.front()).object();
        received_.erase(received_.begin());
        return message;
    }

    // The reporter's end stops writing: the companion reads the end of its input.
    void EndOfInput() { shutdown(reporter_, SHUT_WR); }

  private:
    int reporter_ = -1;
    std::unique_ptr<ReporterChannel> channel_;
    std::unique_ptr<Companion> companion_;
    LineSplitter splitter_;
    std::vector<QByteArray> received_;
};

}  // namespace rudevudid::ui
