#pragma once

#include <QDialog>
#include <QTemporaryDir>

#include "reporter/ui/dialog_request.h"

namespace rudevudid::ui {

// A request as the reporter sends it by default, with its state file in a fresh folder.
inline DialogRequest TestRequest(const QString& dialog, const QTemporaryDir& folder) {
    DialogRequest request = DialogRequest::FromJson({});
    request.dialog = dialog;
    request.id = 1;
    request.message = QStringLiteral("Access violation at address 0000000000401234.");
    request.stateFile = folder.filePath(QStringLiteral("RudevuDid/RudevuDid.ini"));
    return request;
}

// The dialog's control of this object name; the test ends when it has none.
template <typename T>
T* Find(const QDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(name);
    if (!widget) {
        qFatal("no control %s", name);
    }
    return widget;
}

}  // namespace rudevudid::ui
