// The dialog step's decisions: which presentations follow one another and what the pipeline
// keeps of them, with a fake presenter that answers from a script.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "reporter/handling/pipeline/dialog_step.h"
#include "reporter/support/fake_services.h"

namespace rudevudid::capture {
namespace {

using testing::ScriptedPresenter;

// An answer from a dialog that was both shown and painted, with sending set by the argument; the
// other answers in this file are built from it.
DialogAnswer Closed(bool send = false) {
    DialogAnswer answer;
    answer.shown = answer.painted = true;
    answer.choices.SendReport = send;
    return answer;
}

// Like a closed dialog, but its kind names the detailed dialog; after the classic dialog this
// makes the step show the detailed one next.
DialogAnswer Link() {
    DialogAnswer answer = Closed();
    answer.kind = kDialogDetailed;
    return answer;
}

DialogContent Content() {
    DialogContent content;
    content.texts = {"Information.", "Question.", "Error.", "Error occurred"};
    content.message = "Printer on fire.";
    return content;
}

// The state as the pipeline hands it to the step. Sending defaults to true, so a test can tell
// whether an answer changed it.
DialogState Starting(std::uint8_t kind, bool send = true) {
    DialogState state;
    state.CurrentDialogKind = kind;
    state.choices.SendReport = send;
    return state;
}

// What one run leaves behind: the step's return value, the state after it, every showing the
// presenter got in order, and how often the terminate listener was asked.
struct DialogRun {
    bool shown = false;
    DialogState state;
    std::vector<DialogShowing> showings;
    int terminateEvents = 0;
};

// The scripted presenter takes one answer from the front of `answers` for each showing; an empty
// queue stands for a companion that is gone. The last callback returns `askSteps` whatever it is
// passed, and the tests that expect a request dialog set it.
DialogRun RunDialogs(DialogState state, std::deque<DialogAnswer> answers,
                     bool allowTerminate = true, bool askSteps = false) {
    ScriptedPresenter presenter(std::move(answers));
    DialogRun run;
    DialogStepHooks hooks;
    // Counting each call lets a test check that the listener was asked exactly once, even when it
    // vetoes.
    hooks.confirmTerminate = [&] {
        ++run.terminateEvents;
        return allowTerminate;
    };
    run.shown =
        RunExceptionDialogs(&presenter, Content(), state, hooks, [&](bool) { return askSteps; });
    // The state was handed to the step by reference, so copying it only now keeps whatever the
    // step wrote into it.
    run.state = state;
    run.showings = presenter.shown;
    return run;
}

// The dialog names in the order they were shown, for comparing a whole run at once.
std::vector<std::string> Dialogs(const DialogRun& run) {
    std::vector<std::string> names;
    for (const DialogShowing& showing : run.showings) {
        names.push_back(showing.dialog);
    }
    return names;
}

TEST(DialogStep, TheClassicLinkLeadsToTheDetailedDialogWithoutItsRequestDialog) {
    // Although steps may be asked for, the detailed dialog reached through the link is not
    // followed by a request dialog.
    const DialogRun run = RunDialogs(Starting(kDialogClassic), {Link(), Closed(true)}, true, true);
    EXPECT_TRUE(run.shown);
    EXPECT_EQ(Dialogs(run), (std::vector<std::string>{"classic", "detailed"}));
    EXPECT_TRUE(run.showings[0].beep);
    EXPECT_FALSE(run.showings[1].beep);
    EXPECT_FALSE(run.showings[0].switchedFromClassic);
    EXPECT_TRUE(run.showings[1].switchedFromClassic);
    // The kind is reset once the run ends, not left at the last dialog shown.
    EXPECT_EQ(run.state.CurrentDialogKind, kDialogNone);
    EXPECT_TRUE(run.state.Painted);
}

TEST(DialogStep, TheDetailedDialogIsFollowedByTheRequestForTheSteps) {
    DialogAnswer steps = Closed();
    steps.steps = "Opened the order, pressed F9";
    const DialogRun run = RunDialogs(Starting(kDialogDetailed), {Closed(true), steps}, true, true);
    EXPECT_EQ(Dialogs(run), (std::vector<std::string>{"detailed", "request"}));
    EXPECT_EQ(run.state.UserSteps, "Opened the order, pressed F9");
    EXPECT_TRUE(run.state.choices.SendReport);
}

TEST(DialogStep, TheMessageBoxShowsTheMessageAndChangesNoChoice) {
    DialogAnswer ok = Closed(false);
    ok.button = "ok";
    const DialogRun run = RunDialogs(Starting(kDialogMessageBox, true), {ok});
    ASSERT_EQ(Dialogs(run), (std::vector<std::string>{"messagebox"}));
    EXPECT_EQ(run.showings[0].caption, "Error occurred");
    EXPECT_EQ(run.showings[0].text, "Printer on fire.");
    EXPECT_EQ(run.showings[0].icon, "stop");
    EXPECT_FALSE(run.showings[0].beep);  // no stop sound before a message box
    EXPECT_TRUE(run.state.choices.SendReport);
}

TEST(DialogStep, TerminateIsAnnouncedAndAListenerMayCancelIt) {
    DialogAnswer terminate = Closed();
    terminate.terminateRequested = true;
    const DialogRun kept = RunDialogs(Starting(kDialogDetailed), {terminate});
    EXPECT_TRUE(kept.state.TerminateRequested);
    EXPECT_EQ(kept.terminateEvents, 1);
    // With the listener returning false, the request is dropped, yet the listener is still asked
    // once and no further dialog appears.
    const DialogRun cancelled = RunDialogs(Starting(kDialogDetailed), {terminate}, false);
    EXPECT_FALSE(cancelled.state.TerminateRequested);
    EXPECT_EQ(cancelled.terminateEvents, 1);
    EXPECT_EQ(Dialogs(cancelled).size(), 1u);
}

TEST(DialogStep, ADialogThatNeverPaintedIsReplacedByTheMessageBox) {
    DialogAnswer unpainted = Closed();
    unpainted.painted = false;
    // The second answer, the one for the message box, is painted, which is why the run counts as
    // shown and painted.
    const DialogRun run = RunDialogs(Starting(kDialogClassic), {unpainted, Closed()});
    EXPECT_EQ(Dialogs(run), (std::vector<std::string>{"classic", "messagebox"}));
    EXPECT_TRUE(run.shown);
    EXPECT_TRUE(run.state.Painted);
}

// When no presentation answers, the state stays as the pipeline set it: the report is still
// sent when sending was set up.
TEST(DialogStep, WithoutAnAnswerTheChoicesStayAsTheyWere) {
    struct Case {
        const char* name;
        std::deque<DialogAnswer> answers;
    };
    DialogAnswer notShown;
    // A default-constructed answer is the case named "not shown"; an empty queue is the gone
    // companion.
    const Case cases[] = {{"companion gone", {}}, {"not shown", {notShown}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogRun run = RunDialogs(Starting(kDialogClassic, true), c.answers);
        EXPECT_FALSE(run.shown);
        EXPECT_TRUE(run.state.choices.SendReport);
        EXPECT_FALSE(run.state.TerminateRequested);
        EXPECT_FALSE(run.state.Painted);
    }
    DialogState state = Starting(kDialogDetailed);
    // With no presenter at all, the step reports that nothing was shown.
    EXPECT_FALSE(RunExceptionDialogs(nullptr, Content(), state, {}, {}));
}

TEST(DialogStep, OnlyAnAddressIsTakenAsTheUsersEmail) {
    // An address with both "@" and a dot after it is kept; a dot alone, an "@" with no dot after
    // it, or nothing at all leaves the e-mail empty.
    static constexpr struct {
        const char* typed;
        const char* kept;
    } kCases[] = {
        {"ana@farmacia.example", "ana@farmacia.example"},
        {"ana.farmacia", ""},
        {"ana@farmacia", ""},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed);
        DialogAnswer answer = Closed();
        answer.email = c.typed;
        EXPECT_EQ(RunDialogs(Starting(kDialogClassic), {answer}).state.UserEmail, c.kept);
    }
}

// A companion that answers the detailed dialog with a kind again must not keep it on screen.
TEST(DialogStep, OnlyTheClassicDialogLeadsToAnother) {
    // Even when the detailed dialog's answer asks for the detailed kind again, only one dialog is
    // shown and the kind still ends at none.
    const DialogRun run = RunDialogs(Starting(kDialogDetailed), {Link()});
    EXPECT_EQ(Dialogs(run).size(), 1u);
    EXPECT_EQ(run.state.CurrentDialogKind, kDialogNone);
}

}  // namespace
}  // namespace rudevudid::capture
