#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "reporter/handling/pipeline/exception_dialogs.h"

namespace rudevudid::delivery {

// The messages of the dialog companion's protocol (docs/dialog-companion.md).

// The "show" request of one presentation. The detailed dialog's pages go only with "detailed".
nlohmann::json ShowMessage(int id, const capture::DialogShowing& showing,
                           const capture::DialogContent& content);

// A "result" as the pipeline takes it; missing or mistyped fields take their defaults, the
// choices those that were sent (`sent`).
capture::DialogAnswer AnswerFromResult(const nlohmann::json& result,
                                       const capture::DialogChoices& sent);

// Fields of a received message; missing or mistyped fields give the fallback.
std::string TextField(const nlohmann::json& message, const char* name);
long long NumberField(const nlohmann::json& message, const char* name, long long fallback);
bool FlagField(const nlohmann::json& message, const char* name, bool fallback);

// The "event-reply" to a request of the companion.
nlohmann::json EventReply(const nlohmann::json& id, bool closeDialog);

// The "clipboard" request.
nlohmann::json ClipboardMessage(int id, const std::string& text);

// The "show" request of the send progress window, in front or in the corner of the screen.
nlohmann::json ProgressShowMessage(int id, bool foreground, const capture::DialogContent& content);

// A "progress-update" with the text line, the bar or both; "progress-close".
nlohmann::json ProgressUpdateMessage(const std::optional<std::string>& text,
                                     std::optional<int> percent);
nlohmann::json ProgressCloseMessage();

}  // namespace rudevudid::delivery
