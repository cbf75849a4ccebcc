#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "reporter/handling/pipeline/exception_dialogs.h"

namespace rudevudid::capture {

// The dialogs' state for the exception being handled: set by the pipeline before the dialogs,
// changed by them, read by the steps after them (log, clipboard, delivery, terminate).
struct DialogState {
    std::uint8_t CurrentDialogKind = kDialogNone;
    DialogChoices choices;
    bool TerminateRequested = false;
    bool SwitchedFromClassic = false;
    bool Painted = false;  // some presentation of this exception was on screen
    std::string UserEmail;
    std::string UserSteps;
};

// What the dialog step needs from the handling around it.
struct DialogStepHooks {
    std::function<bool()> customButton;      // Help: runs its event, answers "close the dialog"
    std::function<bool()> confirmTerminate;  // action event 8: answers whether to go on
};

// Shows the presentations of one exception, starting with `state.CurrentDialogKind`: again and
// again as long as a dialog leaves a kind behind (the classic dialog's link leads to the
// detailed one), with action event 8 whenever the user asked to terminate or restart (a handler
// may cancel the request), then the request dialog for the steps when the first presentation was
// the detailed dialog and `requestSteps(sendReport)` allows it. A dialog that never painted is
// replaced by the message box. Returns false when no presentation could be shown (no
// `presenter`, or it failed): `state` then keeps what it had, as when no dialog answers.
bool RunExceptionDialogs(DialogPresenter* presenter, const DialogContent& content,
                         DialogState& state, const DialogStepHooks& hooks,
                         const std::function<bool(bool sendReport)>& requestSteps);

// Whether a typed e-mail address is one: it contains "@" and ".".
bool ValidEmailAddress(const std::string& address);

}  // namespace rudevudid::capture
