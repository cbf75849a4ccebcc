/*
 * Builds the JSON messages sent to the dialog companion and reads the fields of those it returns.
 * Every read goes through the Field template, which returns the fallback for a missing or mistyped
 * field, so a malformed reply never throws here. ShowMessage carries fields common to all dialogs
 * and adds more only for "messagebox" and "detailed"; AnswerFromResult starts from the choices
 * that were sent so a result may change just some of them.
 */
#include "reporter/outputs/dialogs/companion_protocol.h"

namespace rudevudid::delivery {
namespace {

using capture::DialogListRow;
using nlohmann::json;

// The three choice flags under the key names the companion reads.
json Choices(const capture::DialogChoices& choices) {
    return {{"sendReport", choices.SendReport},
            {"attachScreenshot", choices.AttachScreenshot},
            {"copyToClipboard", choices.CopyToClipboard}};
}

// Each row kind gives an object with only its own fields: a group has text and colour, a separator
// none, a row its columns and icon.
json Rows(const std::vector<DialogListRow>& rows) {
    json list = json::array();
    for (const DialogListRow& row : rows) {
        switch (row.kind) {
            case DialogListRow::Kind::kGroup:
                list.push_back({{"kind", "group"}, {"text", row.text}, {"colour", row.colour}});
                break;
            case DialogListRow::Kind::kSeparator:
                list.push_back({{"kind", "separator"}});
                break;
            case DialogListRow::Kind::kRow:
                list.push_back({{"kind", "row"}, {"columns", row.columns}, {"icon", row.icon}});
                break;
        }
    }
    return list;
}

// Reads `name` only when its JSON type fits T; for integers only an integer counts, so {"id": "7"}
// or {"id": 7.5} with fallback -1 gives -1.
template <typename T>
T Field(const json& object, const char* name, T fallback) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return fallback;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? found->get<bool>() : fallback;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return found->is_string() ? found->get<std::string>() : fallback;
    } else {
        return found->is_number_integer() ? found->get<T>() : fallback;
    }
}

}  // namespace

json ShowMessage(int id, const capture::DialogShowing& showing,
                 const capture::DialogContent& content) {
    // Fields sent for every dialog kind.
    json message = {
        {"type", "show"},
        {"id", id},
        {"dialog", showing.dialog},
        {"texts", content.texts},
        {"beep", showing.beep},
        {"dialogFlags", content.dialogFlags},
        {"reportFlags", content.reportFlags},
        {"sendFlags", content.sendFlags},
        {"mailMethod", content.mailMethod},
        {"webMethod", content.webMethod},
        {"alreadyLogged", content.alreadyLogged},
        {"terminateOperation", content.terminateOperation},
        {"terminateAfterErrors", content.terminateAfterErrors},
        {"exceptionsHandled", content.exceptionsHandled},
        {"autoCloseSeconds", content.autoCloseSeconds},
        {"supportUrl", content.supportUrl},
        {"initialTab", content.initialTab},
        {"choices", Choices(showing.choices)},
        {"switchedFromClassic", showing.switchedFromClassic},
        {"stateFile", content.stateFile},
        {"message", content.message},
    };
    // Any other dialog name goes out with the common fields alone.
    if (showing.dialog == "messagebox") {
        message["caption"] = showing.caption;
        message["text"] = showing.text;
        message["icon"] = showing.icon;
        message["buttons"] = showing.buttons;
    } else if (showing.dialog == "detailed") {
        message["general"] = content.general;
        message["assembler"] = content.assembler;
        message["cpu"] = content.cpu;
        message["callStack"] = Rows(content.callStack);
        message["modules"] = Rows(content.modules);
        message["processes"] = Rows(content.processes);
    }
    return message;
}

capture::DialogAnswer AnswerFromResult(const json& result, const capture::DialogChoices& sent) {
    capture::DialogAnswer answer;
    // Choices the result leaves out keep the values that were sent.
    answer.choices = sent;
    answer.shown = Field(result, "shown", false);
    answer.painted = Field(result, "painted", false);
    // A missing kind reads as 0; 0 and every value other than kDialogDetailed become kDialogNone.
    const int kind = Field(result, "kind", 0);
    // Only the classic dialog's link leaves a kind behind; anything else ends the showing.
    answer.kind =
        kind == capture::kDialogDetailed ? capture::kDialogDetailed : capture::kDialogNone;
    const auto choices = result.find("choices");
    // A "choices" field that is not an object is ignored, leaving all three as sent.
    if (choices != result.end() && choices->is_object()) {
        // Each choice falls back to its sent value when missing or not boolean.
        answer.choices.SendReport = Field(*choices, "sendReport", sent.SendReport);
        answer.choices.AttachScreenshot =
            Field(*choices, "attachScreenshot", sent.AttachScreenshot);
        answer.choices.CopyToClipboard = Field(*choices, "copyToClipboard", sent.CopyToClipboard);
    }
    answer.terminateRequested = Field(result, "terminateRequested", false);
    answer.email = Field(result, "email", std::string());
    answer.steps = Field(result, "steps", std::string());
    answer.button = Field(result, "button", std::string());
    return answer;
}

// These wrappers fix T, so ids are compared as long long and text fields default to an empty
// string.
std::string TextField(const json& message, const char* name) {
    return Field(message, name, std::string());
}

long long NumberField(const json& message, const char* name, long long fallback) {
    return Field(message, name, fallback);
}

bool FlagField(const json& message, const char* name, bool fallback) {
    return Field(message, name, fallback);
}

// The id is echoed as received, null included.
json EventReply(const json& id, bool closeDialog) {
    return {{"type", "event-reply"}, {"id", id}, {"closeDialog", closeDialog}};
}

json ClipboardMessage(int id, const std::string& text) {
    return {{"type", "clipboard"}, {"id", id}, {"text", text}};
}

// Reuses the "show" type with dialog "progress"; its "result" reply carries the same id.
json ProgressShowMessage(int id, bool foreground, const capture::DialogContent& content) {
    return {{"type", "show"},         {"id", id},
            {"dialog", "progress"},   {"foreground", foreground},
            {"texts", content.texts}, {"dialogFlags", content.dialogFlags}};
}

// A field that is not given is left out of the message; with neither given only the type goes.
json ProgressUpdateMessage(const std::optional<std::string>& text, std::optional<int> percent) {
    json message = {{"type", "progress-update"}};
    if (text) {
        message["text"] = *text;
    }
    if (percent) {
        message["percent"] = *percent;
    }
    return message;
}

// Carries no id, since no reply is awaited.
json ProgressCloseMessage() {
    return {{"type", "progress-close"}};
}

}  // namespace rudevudid::delivery
