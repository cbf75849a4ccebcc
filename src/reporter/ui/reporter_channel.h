#pragma once

#include <QJsonObject>
#include <QObject>

#include "reporter/ui/line_protocol.h"

class QSocketNotifier;

namespace rudevudid::ui {

// The companion's end of the reporter's socket: JSON lines in, JSON lines out.
class ReporterChannel : public QObject {
    Q_OBJECT
  public:
    // Takes ownership of fd (closed by the destructor).
    explicit ReporterChannel(int fd, QObject* parent = nullptr);
    ~ReporterChannel() override;

    // Writes one message; false when the reporter's end is gone.
    bool Send(const QJsonObject& message);

  signals:
    void MessageReceived(const QJsonObject& message);
    // End of file or a read error: the reporter is gone.
    void Closed();

  private:
    void ReadAvailable();

    int fd_;
    QSocketNotifier* notifier_;
    LineSplitter splitter_;
};

}  // namespace rudevudid::ui
