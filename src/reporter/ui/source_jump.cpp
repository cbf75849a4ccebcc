/*
 * Packs one call-stack row into a zero-filled record of kSourceJumpSize bytes. Three text fields
 * are written 90 bytes apart starting at byte 90, then four little-endian 32-bit numbers from byte
 * 360; bytes 0 to 89 stay zero. The Line column is parsed here into a line number and a bracketed
 * number.
 */
#include "reporter/ui/source_jump.h"

#include <QtEndian>

namespace rudevudid::ui {
namespace {

void PutText(QByteArray& record, int offset, const QString& text) {
    // Because of the 89-byte cut, byte 89 of each 90-byte field keeps its zero from the fill.
    QByteArray bytes = text.toUtf8().left(89);
    memcpy(record.data() + offset, bytes.constData(), size_t(bytes.size()));
}

void PutInt(QByteArray& record, int offset, qint32 value) {
    qToLittleEndian(value, record.data() + offset);
}

}  // namespace

QByteArray SourceJumpRecord(const QString& unit, const QString& className, const QString& procedure,
                            const QString& lineColumn, std::array<quint32, 2> moduleValues) {
    QByteArray record(kSourceJumpSize, '\0');
    PutText(record, 90, unit.trimmed());
    PutText(record, 180, className);
    PutText(record, 270, procedure);
    const QString line = lineColumn.trimmed();
    qsizetype digits = 0;
    while (digits < line.size() && line[digits].isDigit()) {
        ++digits;
    }
    PutInt(record, 360, line.left(digits).toInt());
    qint32 offset = -1;
    const qsizetype open = line.indexOf(QLatin1Char('['));
    const qsizetype close = line.indexOf(QLatin1Char(']'), open + 1);
    // With no '[', open is -1 and the search for ']' starts at 0, so the open >= 0 test is needed
    // as well.
    if (open >= 0 && close > open) {
        bool ok = false;
        const int value = line.mid(open + 1, close - open - 1).toInt(&ok);
        // Text in the brackets that is not a number, such as "[x]", leaves -1.
        offset = ok ? value : -1;
    }
    PutInt(record, 364, offset);
    PutInt(record, 368, qint32(moduleValues[0]));
    PutInt(record, 372, qint32(moduleValues[1]));
    return record;
}

// The slot number is appended in decimal to the fixed name.
QByteArray SourceJumpSocketName(int slot) {
    return QByteArray("\\\\.\\mailslot\\RudevuDid") + QByteArray::number(slot);
}

}  // namespace rudevudid::ui
