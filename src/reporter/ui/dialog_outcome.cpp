/*
 * Turns a finished dialog's outcome into the "result" JSON message for the request's id. The
 * "button" key appears only when a button text was recorded, so readers must accept its absence.
 */
#include "reporter/ui/dialog_outcome.h"

namespace rudevudid::ui {

QJsonObject DialogOutcome::ToJson(int id) const {
    QJsonObject result{
        {"type", "result"},
        {"id", id},
        {"shown", shown},
        {"painted", painted},
        {"kind", kind},
        {"choices", QJsonObject{{"sendReport", choices.sendReport},
                                {"attachScreenshot", choices.attachScreenshot},
                                {"copyToClipboard", choices.copyToClipboard}}},
        {"terminateRequested", terminateRequested},
        {"email", email},
        {"steps", steps},
    };
    if (!button.isEmpty()) {
        result.insert("button", button);
    }
    return result;
}

}  // namespace rudevudid::ui
