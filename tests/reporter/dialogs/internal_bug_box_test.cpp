// The question after an internal failure of the reporter, with a scripted presenter and a
// recording mailer handed to it.

#include <gtest/gtest.h>

#include "reporter/handling/pipeline/internal_bug_box.h"
#include "reporter/support/fake_services.h"

namespace rudevudid::capture {
namespace {

using testing::RecordingMailer;
using testing::ScriptedPresenter;

// Builds an answer marked as shown and painted with the given button pressed; the tests script
// both the question's answer and the follow-up "ok" with it.
DialogAnswer Button(const char* button) {
    DialogAnswer answer;
    answer.shown = answer.painted = true;
    answer.button = button;
    return answer;
}

TEST(InternalBugBox, AsksAndMailsTheLogOnlyOnYes) {
    // Each case pairs the pressed button with whether the recording mailer accepts the log. "yes"
    // records a mailing attempt even when the mailer refuses it, and only that refusal adds the
    // second, by-hand box.
    static constexpr struct {
        const char* button;
        bool mailerTakesIt;
        bool mailed;
        std::size_t boxes;  // the question, and the by-hand box when mailing failed
    } kCases[] = {
        {"yes", true, true, 1},
        {"yes", false, true, 2},
        {"no", true, false, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.button) + (c.mailerTakesIt ? " mailed" : " not mailed"));
        RecordingMailer mailer(c.mailerTakesIt);
        // The trailing "ok" answers the by-hand box when one appears; in the other cases it stays
        // unused.
        ScriptedPresenter presenter({Button(c.button), Button("ok")});
        OfferInternalBugReport(presenter, mailer.Mailer(), "Access violation", "/tmp/probe.log");
        EXPECT_EQ(mailer.mailed, c.mailed ? std::vector<std::string>{"/tmp/probe.log"}
                                          : std::vector<std::string>{});
        // This is an ASSERT so that `shown[0]` and `shown[1]` below stay in range.
        ASSERT_EQ(presenter.shown.size(), c.boxes);
        const DialogShowing& question = presenter.shown[0];
        EXPECT_EQ(question.dialog, "messagebox");
        EXPECT_EQ(question.caption, "Probably internal bug");
        EXPECT_EQ(question.text,
                  "Error: 'Access violation'\r\n\r\nThis is an internal RudevuDid bug.\r\n"
                  "Do you want to send the bug information to RudevuDid author?");
        EXPECT_EQ(question.buttons, "yesno");
        // The by-hand box must name the log's path so the user can find the file and send it.
        if (c.boxes == 2) {
            EXPECT_NE(presenter.shown[1].text.find("/tmp/probe.log"), std::string::npos);
        }
    }
}

TEST(InternalBugBox, WithoutAMailerTheUserIsAskedToSendTheFileByHand) {
    ScriptedPresenter presenter({Button("yes"), Button("ok")});
    // `{}` hands over no mailer, so "yes" leads straight to the by-hand box, captioned
    // "Information.", with the path in double quotes.
    OfferInternalBugReport(presenter, {}, "Access violation", "/tmp/probe.log");
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[1].caption, "Information.");
    EXPECT_NE(presenter.shown[1].text.find("\"/tmp/probe.log\""), std::string::npos);
}

TEST(InternalBugBox, AGoneCompanionIsNoFailureOfItsOwn) {
    // With nothing scripted, the first Show throws DialogUnavailable, and the offer must absorb
    // that rather than let it escape.
    ScriptedPresenter presenter({});
    EXPECT_NO_THROW(OfferInternalBugReport(presenter, {}, "Access violation", "/tmp/probe.log"));
}

}  // namespace
}  // namespace rudevudid::capture
