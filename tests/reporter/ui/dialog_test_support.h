#pragma once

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

}  // namespace rudevudid::ui
