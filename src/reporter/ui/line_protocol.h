#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>
#include <vector>

namespace rudevudid::ui {

// Cuts the byte stream of the reporter's socket into JSON lines. Lines longer than the limit are
// dropped whole (the rest of such a line up to its LF is skipped as it arrives), so a runaway
// sender cannot make the companion hold unbounded memory.
class LineSplitter {
  public:
    static constexpr qsizetype kMaxLine = qsizetype(64) << 20;

    explicit LineSplitter(qsizetype maxLine = kMaxLine) : maxLine_(maxLine) {}

    // Adds received bytes and returns the complete lines they finish, without their LF.
    std::vector<QByteArray> Feed(const char* data, qsizetype size);

    // Lines dropped so far for being longer than the limit.
    int Dropped() const { return dropped_; }

  private:
    qsizetype maxLine_;
    QByteArray pending_;
    bool skipping_ = false;
    int dropped_ = 0;
};

// One line as a JSON object; nothing when it is not one. Invalid UTF-8 reads as U+FFFD.
std::optional<QJsonObject> ParseLine(const QByteArray& line);

// The object as one compact line ended by LF.
QByteArray FormatLine(const QJsonObject& message);

}  // namespace rudevudid::ui
