/*
 * Converts between the socket's byte stream and JSON objects: LineSplitter carries a partial line
 * in pending_ from one Feed to the next, ParseLine reads each finished line as an object, and
 * FormatLine writes one object as a line.
 */
#include "reporter/ui/line_protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace rudevudid::ui {

std::vector<QByteArray> LineSplitter::Feed(const char* data, qsizetype size) {
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    while (start < size) {
        const char* end =
            static_cast<const char*>(memchr(data + start, '\n', size_t(size - start)));
        const qsizetype stop = end ? end - data : size;
        if (!skipping_) {
            // A line of exactly maxLine_ bytes is kept. With a limit of 10, 8 bytes pending and
            // the chunk "xyz\nok", 8 + 3 > 10 drops the line, and "ok" starts the next one.
            if (pending_.size() + (stop - start) > maxLine_) {
                pending_.clear();
                skipping_ = true;
                ++dropped_;
            } else {
                pending_.append(data + start, stop - start);
            }
        }
        if (!end) {
            break;
        }
        if (!skipping_) {
            lines.push_back(std::move(pending_));
        }
        // The LF ends skipping, even when the long line began in an earlier Feed call.
        pending_ = QByteArray();
        skipping_ = false;
        start = stop + 1;
    }
    return lines;
}

std::optional<QJsonObject> ParseLine(const QByteArray& line) {
    // QJsonDocument refuses invalid UTF-8 inside strings; going through QString replaces it.
    const QByteArray clean = QString::fromUtf8(line).toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(clean, &error);
    // Text that parses as an array or a scalar is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QByteArray FormatLine(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace rudevudid::ui
