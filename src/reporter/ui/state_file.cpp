/*
 * Implements StateFile by going over the whole file on every call. Read scans the lines for the
 * key inside the named section. Write reads all the lines, replaces or inserts one entry, and
 * saves the lot through QSaveFile with CR LF line ends. Section and key names are compared without
 * regard to case or surrounding blanks. Values are trimmed when read and cut to kMaxValue on both
 * paths.
 */
#include "reporter/ui/state_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace rudevudid::ui {
namespace {

QStringList ReadLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Splitting on LF and then dropping a trailing CR accepts both LF and CR LF files; the empty
    // piece after a final line break is removed. A missing or unreadable file gives no lines.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

bool IsSection(const QString& line, const QString& section) {
    const QString trimmed = line.trimmed();
    // Example: "[ Dialog ]" matches the section "dialog".
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')) &&
           trimmed.mid(1, trimmed.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
}

bool IsAnySection(const QString& line) {
    // Any line starting with '[' ends the current section, even if it is not a well-formed header.
    return line.trimmed().startsWith(QLatin1Char('['));
}

// The value when the line is "key=value" for this key.
bool KeyValue(const QString& line, const QString& key, QString* value) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // The split is at the first '=', so a value may itself contain '='.
    if (equals < 0 || line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0) {
        return false;
    }
    *value = line.mid(equals + 1).trimmed();
    return true;
}

}  // namespace

QString StateFile::Read(const QString& section, const QString& key, const QString& fallback) const {
    if (fileName_.isEmpty()) {
        return fallback;
    }
    bool inSection = false;
    // The first matching line wins; if a section header appears again later, keys under the later
    // header are searched as well.
    for (const QString& line : ReadLines(fileName_)) {
        if (IsAnySection(line)) {
            inSection = IsSection(line, section);
        } else if (QString value; inSection && KeyValue(line, key, &value)) {
            return value.left(kMaxValue);
        }
    }
    return fallback;
}

int StateFile::ReadInt(const QString& section, const QString& key, int fallback) const {
    bool ok = false;
    // A missing key gives an empty string, which does not convert, so the fallback is returned.
    const int value = Read(section, key).toInt(&ok, 10);
    return ok ? value : fallback;
}

bool StateFile::Write(const QString& section, const QString& key, const QString& value) const {
    if (fileName_.isEmpty()) {
        return false;
    }
    QString clean = value.left(kMaxValue);
    // Line breaks become spaces so that the entry stays on one line of the file.
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString entry = key + QLatin1Char('=') + clean;
    QStringList lines = ReadLines(fileName_);
    qsizetype sectionAt = -1;
    qsizetype insertAt = -1;
    bool written = false;
    // The scan stops at the first header after the target section. insertAt follows the last
    // non-blank line of that section, so a new key goes after the existing keys and before any
    // blank line that separates sections.
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        if (IsAnySection(lines[i])) {
            if (sectionAt >= 0) {
                break;
            }
            if (IsSection(lines[i], section)) {
                sectionAt = i;
                insertAt = i + 1;
            }
        } else if (QString old; sectionAt >= 0 && KeyValue(lines[i], key, &old)) {
            lines[i] = entry;
            written = true;
        } else if (sectionAt >= 0 && !lines[i].trimmed().isEmpty()) {
            insertAt = i + 1;
        }
    }
    if (!written) {
        if (sectionAt < 0) {
            // A new section is preceded by a blank line, unless the file is empty or already ends
            // with one.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) {
                lines << QString();
            }
            lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        } else {
            lines.insert(insertAt, entry);
        }
    }
    // The result of mkpath is not checked; if the folder is still missing, open fails and false is
    // returned.
    QDir().mkpath(QFileInfo(fileName_).absolutePath());
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Every line ends with CR LF, the last one included.
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    // commit replaces the file only if all the writing succeeded; otherwise the old file is left
    // as it was.
    return file.commit();
}

}  // namespace rudevudid::ui
