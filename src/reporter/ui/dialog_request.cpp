/*
 * Reads a "show" JSON message into a DialogRequest. Each field goes through a typed helper that
 * returns the struct's default when the key is missing or holds another JSON type. The texts are
 * filled up to kTextCount from the defaults, and the three list pages become ListRow records. The
 * message and the message box text are cut for display.
 */
#include "reporter/ui/dialog_request.h"

#include <QJsonArray>

#include "reporter/config/options/default_texts.h"

namespace rudevudid::ui {
namespace {

int IntField(const QJsonObject& object, const char* name, int fallback) {
    const QJsonValue value = object.value(QLatin1String(name));
    // Only JSON numbers count; a string such as "5" yields the fallback.
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

bool BoolField(const QJsonObject& object, const char* name, bool fallback) {
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isBool() ? value.toBool() : fallback;
}

QString StringField(const QJsonObject& object, const char* name, const QString& fallback = {}) {
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : fallback;
}

// Always yields kTextCount entries: position i takes the message's string there, or else the
// default at i. Three given strings give 3 from the message and 155 defaults, and a non-string
// entry falls back only at its own position.
QStringList Texts(const QJsonValue& value) {
    const auto& defaults = capture::DefaultCustomTexts();
    const QJsonArray given = value.toArray();
    QStringList texts;
    for (int i = 0; i < DialogRequest::kTextCount; ++i) {
        if (i < given.size() && given[i].isString()) {
            texts << given[i].toString();
        } else {
            texts << QString::fromUtf8(defaults[i].data(), qsizetype(defaults[i].size()));
        }
    }
    return texts;
}

// A "group" kind gives a heading row and "separator" an empty one. Any other or missing kind is a
// plain row.
ListRow Row(const QJsonObject& object) {
    ListRow row;
    const QString kind = StringField(object, "kind");
    if (kind == QLatin1String("group")) {
        row.kind = ListRow::Kind::kGroup;
        row.heading = StringField(object, "text");
        // The colour is clamped: 7 becomes 3 and -2 becomes 0.
        row.colour = qBound(0, IntField(object, "colour", 0), 3);
        return row;
    }
    if (kind == QLatin1String("separator")) {
        row.kind = ListRow::Kind::kSeparator;
        return row;
    }
    for (const QJsonValue& column : object.value(QLatin1String("columns")).toArray()) {
        // A non-string column becomes an empty string, so column positions are kept.
        row.columns << column.toString();
    }
    const int icon = IntField(object, "icon", -1);
    // An icon outside 0..3, such as 4, becomes -1, meaning no icon.
    row.icon = icon >= 0 && icon <= 3 ? icon : -1;
    const QJsonArray values = object.value(QLatin1String("moduleValues")).toArray();
    for (int i = 0; i < 2 && i < values.size(); ++i) {
        // At most two values are read and missing ones stay 0. Going through qint64 lets a
        // negative number wrap into the unsigned range.
        row.moduleValues[i] = quint32(qint64(values[i].toDouble()));
    }
    return row;
}

QList<ListRow> Rows(const QJsonValue& value) {
    QList<ListRow> rows;
    for (const QJsonValue& row : value.toArray()) {
        // Entries that are not objects are dropped without leaving a row.
        if (row.isObject()) {
            rows << Row(row.toObject());
        }
    }
    return rows;
}

// Cuts the text to kMessageMaxChars, then just before the kMessageMaxLines-th line end, so at most
// 15 lines remain. A CR LF pair counts once: its CR is skipped, and when its LF is the 15th break
// the cut also removes the CR.
QString ShownMessage(const QString& message) {
    QString shown = message.left(DialogRequest::kMessageMaxChars);
    int lineBreaks = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // CR LF, CR alone and LF alone each end a line.
        const bool crOfCrLf = shown[i] == QLatin1Char('\r') && i + 1 < shown.size() &&
                              shown[i + 1] == QLatin1Char('\n');
        const bool lineEnd = shown[i] == QLatin1Char('\n') || shown[i] == QLatin1Char('\r');
        if (lineEnd && !crOfCrLf && ++lineBreaks == DialogRequest::kMessageMaxLines) {
            const bool lfOfCrLf =
                shown[i] == QLatin1Char('\n') && i > 0 && shown[i - 1] == QLatin1Char('\r');
            shown.truncate(lfOfCrLf ? i - 1 : i);
            break;
        }
    }
    // Any cut, by characters or by lines, is marked with a trailing "...".
    return shown.size() < message.size() ? shown + QStringLiteral("...") : shown;
}

}  // namespace

// Each reader gets the struct's own initial value as fallback, so the header's defaults hold for
// absent fields. The choices are the exception: they always fall back to false.
DialogRequest DialogRequest::FromJson(const QJsonObject& m) {
    DialogRequest r;
    r.id = IntField(m, "id", 0);
    r.dialog = StringField(m, "dialog");
    r.texts = Texts(m.value(QLatin1String("texts")));
    r.beep = BoolField(m, "beep", r.beep);
    r.dialogFlags = IntField(m, "dialogFlags", r.dialogFlags);
    r.reportFlags = IntField(m, "reportFlags", r.reportFlags);
    r.sendFlags = IntField(m, "sendFlags", r.sendFlags);
    r.mailMethod = IntField(m, "mailMethod", r.mailMethod);
    r.webMethod = IntField(m, "webMethod", r.webMethod);
    r.alreadyLogged = BoolField(m, "alreadyLogged", r.alreadyLogged);
    r.terminateOperation = IntField(m, "terminateOperation", r.terminateOperation);
    r.terminateAfterErrors = IntField(m, "terminateAfterErrors", r.terminateAfterErrors);
    r.exceptionsHandled = IntField(m, "exceptionsHandled", r.exceptionsHandled);
    r.autoCloseSeconds = IntField(m, "autoCloseSeconds", r.autoCloseSeconds);
    r.supportUrl = StringField(m, "supportUrl");
    r.initialTab = IntField(m, "initialTab", r.initialTab);
    // A missing or non-object "choices" reads as an empty object, leaving all three choices false.
    const QJsonObject choices = m.value(QLatin1String("choices")).toObject();
    r.choices.sendReport = BoolField(choices, "sendReport", false);
    r.choices.attachScreenshot = BoolField(choices, "attachScreenshot", false);
    r.choices.copyToClipboard = BoolField(choices, "copyToClipboard", false);
    r.switchedFromClassic = BoolField(m, "switchedFromClassic", false);
    r.stateFile = StringField(m, "stateFile");
    r.message = ShownMessage(StringField(m, "message"));
    r.caption = StringField(m, "caption");
    r.text = ShownMessage(StringField(m, "text"));
    r.icon = StringField(m, "icon", r.icon);
    r.buttons = StringField(m, "buttons", r.buttons);
    r.foreground = BoolField(m, "foreground", r.foreground);
    r.general = StringField(m, "general");
    r.assembler = StringField(m, "assembler");
    r.cpu = StringField(m, "cpu");
    r.callStack = Rows(m.value(QLatin1String("callStack")));
    r.modules = Rows(m.value(QLatin1String("modules")));
    r.processes = Rows(m.value(QLatin1String("processes")));
    return r;
}

}  // namespace rudevudid::ui
