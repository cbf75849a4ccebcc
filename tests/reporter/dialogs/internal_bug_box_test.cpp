// The question after an internal failure of the reporter, with a scripted presenter and mailer.

#include <gtest/gtest.h>

#include "reporter/handling/pipeline/internal_bug_box.h"
#include "scripted_presenter.h"

namespace rudevudid::capture {
namespace {

std::string mailed;
bool mailerWorks = true;

bool Mailer(const std::string& logFile) {
    mailed = logFile;
    return mailerWorks;
}

DialogAnswer Button(const char* button) {
    DialogAnswer answer;
    answer.shown = answer.painted = true;
    answer.button = button;
    return answer;
}

TEST(InternalBugBox, AsksAndMailsTheLogOnlyOnYes) {
    static constexpr struct {
        const char* button;
        bool mailerWorks;
        const char* mailed;
        std::size_t boxes;  // the question, and the by-hand box when mailing failed
    } kCases[] = {
        {"yes", true, "/tmp/probe.log", 1},
        {"yes", false, "/tmp/probe.log", 2},
        {"no", true, "", 1},
    };
    SetInternalBugMailer(Mailer);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.button) + (c.mailerWorks ? " mailed" : " not mailed"));
        mailed.clear();
        mailerWorks = c.mailerWorks;
        ScriptedPresenter presenter({Button(c.button), Button("ok")});
        OfferInternalBugReport(presenter, "Access violation", "/tmp/probe.log");
        EXPECT_EQ(mailed, c.mailed);
        ASSERT_EQ(presenter.shown.size(), c.boxes);
        const DialogShowing& question = presenter.shown[0];
        EXPECT_EQ(question.dialog, "messagebox");
        EXPECT_EQ(question.caption, "Probably internal bug");
        EXPECT_EQ(question.text,
                  "Error: 'Access violation'\r\n\r\nThis is an internal RudevuDid bug.\r\n"
                  "Do you want to send the bug information to RudevuDid author?");
        EXPECT_EQ(question.buttons, "yesno");
        if (c.boxes == 2) {
            EXPECT_NE(presenter.shown[1].text.find("/tmp/probe.log"), std::string::npos);
        }
    }
    SetInternalBugMailer(nullptr);
}

TEST(InternalBugBox, AGoneCompanionIsNoFailureOfItsOwn) {
    ScriptedPresenter presenter({});
    EXPECT_NO_THROW(OfferInternalBugReport(presenter, "Access violation", "/tmp/probe.log"));
}

}  // namespace
}  // namespace rudevudid::capture
