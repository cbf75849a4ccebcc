/*
 * Runs the chain of exception dialogs through a presenter and folds each answer into the shared
 * DialogState. Only a classic dialog can lead to another dialog; after any other kind the loop
 * ends. A dialog that was never painted is followed by a message box, so the message is still
 * seen. A sequence that began with the detailed dialog may end with a request for the user's
 * steps. Returns false when there is no presenter, a presentation was not shown, or
 * DialogUnavailable was thrown.
 */
#include "reporter/handling/pipeline/dialog_step.h"

#include "reporter/config/options/text_names.h"

namespace rudevudid::capture {
namespace {

// An index past the texts returns a static empty string, so the returned reference outlives the
// call.
const std::string& Text(const DialogContent& content, std::size_t index) {
    static const std::string none;
    return index < content.texts.size() ? content.texts[index] : none;
}

// Takes over what a presentation decided. An address is kept only when it is one (the dialog
// checks it too; the report must not carry what it refused).
void TakeAnswer(const DialogAnswer& answer, DialogState& state) {
    state.CurrentDialogKind = answer.kind;
    state.choices = answer.choices;
    // Once set, a terminate request stays set here; only a refused confirmation in the loop clears
    // it.
    state.TerminateRequested = state.TerminateRequested || answer.terminateRequested;
    // An empty or invalid address keeps the earlier one, just as empty steps keep the earlier
    // steps.
    if (!answer.email.empty() && ValidEmailAddress(answer.email)) {
        state.UserEmail = answer.email;
    }
    if (!answer.steps.empty()) {
        state.UserSteps = answer.steps;
    }
}

DialogShowing MessageBoxShowing(const DialogContent& content, const DialogState& state) {
    DialogShowing showing;
    showing.dialog = "messagebox";
    showing.caption = Text(content, kTextErrorOccurred);
    showing.text = content.message;
    showing.choices = state.choices;
    return showing;
}

}  // namespace

bool ValidEmailAddress(const std::string& address) {
    return address.find('@') != std::string::npos && address.find('.') != std::string::npos;
}

bool RunExceptionDialogs(DialogPresenter* presenter, const DialogContent& content,
                         DialogState& state, const DialogStepHooks& hooks,
                         const std::function<bool(bool sendReport)>& requestSteps) {
    if (presenter == nullptr) {
        return false;
    }
    const std::uint8_t firstKind = state.CurrentDialogKind;
    state.SwitchedFromClassic = false;
    // Beeps only for the first presentation, and never for a message box.
    bool beep = firstKind != kDialogNone;
    try {
        while (state.CurrentDialogKind != kDialogNone) {
            DialogShowing showing;
            showing.beep = beep && state.CurrentDialogKind != kDialogMessageBox;
            showing.switchedFromClassic = state.SwitchedFromClassic;
            showing.choices = state.choices;
            beep = false;
            switch (state.CurrentDialogKind) {
                case kDialogClassic:
                    showing.dialog = "classic";
                    break;
                case kDialogDetailed:
                    showing.dialog = "detailed";
                    break;
                default:
                    showing = MessageBoxShowing(content, state);
                    break;
            }
            const std::uint8_t shownKind = state.CurrentDialogKind;
            DialogAnswer answer = presenter->Show(showing, content, hooks.customButton);
            if (!answer.shown) {
                return false;
            }
            // A message box only informs, so its answer ends the loop and leaves the current
            // choices unchanged.
            if (showing.dialog == "messagebox") {
                answer.kind = kDialogNone;
                answer.choices = state.choices;
            }
            TakeAnswer(answer, state);
            // After a classic dialog, the kind in the answer decides whether another dialog
            // follows.
            if (shownKind != kDialogClassic) {
                state.CurrentDialogKind = kDialogNone;  // only the classic link leads on
            }
            if (!answer.painted && showing.dialog != "messagebox") {
                // Never on screen: the user still has to see the message.
                const DialogAnswer box =
                    presenter->Show(MessageBoxShowing(content, state), content, {});
                if (!box.shown) {
                    return false;
                }
                answer.painted = box.painted;
            }
            state.Painted = state.Painted || answer.painted;
            // Recorded so that the next showing knows it was reached from the classic dialog.
            if (shownKind == kDialogClassic && state.CurrentDialogKind == kDialogDetailed) {
                state.SwitchedFromClassic = true;
            }
            // Asked after each presentation while a request stands; the request is dropped when
            // the hook exists and returns false.
            if (state.TerminateRequested && hooks.confirmTerminate && !hooks.confirmTerminate()) {
                state.TerminateRequested = false;
            }
        }
        // Only when the sequence began with the detailed dialog and the callback, given the send
        // choice, asks for the steps.
        if (firstKind == kDialogDetailed && requestSteps &&
            requestSteps(state.choices.SendReport)) {
            DialogShowing showing;
            showing.dialog = "request";
            showing.choices = state.choices;
            const DialogAnswer answer = presenter->Show(showing, content, hooks.customButton);
            if (answer.shown && !answer.steps.empty()) {
                state.UserSteps = answer.steps;
            }
        }
    } catch (const DialogUnavailable&) {
        return false;
    }
    return true;
}

}  // namespace rudevudid::capture
