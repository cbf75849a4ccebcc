/*
 * Replaces the dialog layer in tests: each Show records its showing in `shown`, then returns the
 * next queued answer in constructor order. Because the record comes first, an exhausted script
 * still leaves a trace of the attempt.
 */
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "reporter/handling/pipeline/exception_dialogs.h"

namespace rudevudid::capture {

// Answers each showing with the next scripted answer and records what it was asked.
class ScriptedPresenter : public DialogPresenter {
  public:
    explicit ScriptedPresenter(std::deque<DialogAnswer> answers) : answers_(std::move(answers)) {}

    DialogAnswer Show(const DialogShowing& showing, const DialogContent&,
                      const std::function<bool()>&) override {
        shown.push_back(showing);
        if (answers_.empty()) {
            // Running out of answers throws DialogUnavailable, which lets tests act out a dialog
            // that cannot appear.
            throw DialogUnavailable("no answer scripted");
        }
        DialogAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    bool CopyToClipboard(const std::string&) override { return true; }

    std::vector<DialogShowing> shown;

  private:
    std::deque<DialogAnswer> answers_;
};

}  // namespace rudevudid::capture
