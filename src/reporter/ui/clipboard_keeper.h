#pragma once

#include <QByteArray>
#include <QString>

namespace rudevudid::ui {

// On X11 and Wayland clipboard content lives in the process that owns it. Starts a detached
// keeper (this program with --keep-clipboard, in a session of its own, not a child of the
// reporter's) and hands it the text through a pipe. False when it could not be started.
bool HandOverClipboard(const QString& program, const QByteArray& utf8Text);

// The keeper's side: reads the whole text from fd and closes it.
QByteArray ReadHandedText(int fd);

// The keeper owns the clipboard until another program takes it or this long has passed.
inline constexpr int kClipboardKeepMs = 10 * 60 * 1000;

}  // namespace rudevudid::ui
