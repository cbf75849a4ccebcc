#pragma once

#include <QJsonObject>
#include <QString>

#include "reporter/ui/dialog_request.h"

namespace rudevudid::ui {

// What a finished dialog leaves behind for the reporter (the "result" message).
struct DialogOutcome {
    bool shown = true;
    bool painted = false;
    int kind = 0;  // CurrentDialogKind after the dialog
    DialogChoices choices;
    bool terminateRequested = false;
    QString email;
    QString steps;
    QString button;  // message boxes only

    QJsonObject ToJson(int id) const;
};

}  // namespace rudevudid::ui
