#pragma once

// Doubles of the reporter's services (reporter_services.h) for unit tests of the handling: a test
// builds a ReporterServices from these and hands it over, and looks at what they recorded.
// Each double must outlive the services made from it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "reporter/handling/pipeline/reporter_services.h"

namespace rudevudid::testing {

// Answers each showing with the next scripted answer and records what it was asked; with no
// answer left it throws DialogUnavailable, as a companion that went away.
class ScriptedPresenter : public capture::DialogPresenter {
  public:
    explicit ScriptedPresenter(std::deque<capture::DialogAnswer> answers)
        : answers_(std::move(answers)) {}

    capture::DialogAnswer Show(const capture::DialogShowing& showing,
                               const capture::DialogContent& content,
                               const std::function<bool()>&) override {
        shown.push_back(showing);
        contents.push_back(content);
        if (answers_.empty()) {
            throw capture::DialogUnavailable("no answer scripted");
        }
        capture::DialogAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    bool CopyToClipboard(const std::string& text) override {
        copied.push_back(text);
        return true;
    }

    std::vector<capture::DialogShowing> shown;
    std::vector<capture::DialogContent> contents;  // what each showing was told
    std::vector<std::string> copied;               // texts put on the clipboard

  private:
    std::deque<capture::DialogAnswer> answers_;
};

// A presenter factory whose presenters all answer from one script: what they were shown stays
// here after the handling has closed them.
class FakePresenterFactory {
  public:
    explicit FakePresenterFactory(std::deque<capture::DialogAnswer> answers)
        : presenter(std::move(answers)) {}

    capture::DialogPresenterFactory Factory() {
        return [this]() -> std::unique_ptr<capture::DialogPresenter> {
            ++made;
            return std::make_unique<Proxy>(presenter);
        };
    }

    ScriptedPresenter presenter;
    int made = 0;  // presenters made so far

  private:
    class Proxy : public capture::DialogPresenter {
      public:
        explicit Proxy(ScriptedPresenter& target) : target_(target) {}
        capture::DialogAnswer Show(const capture::DialogShowing& showing,
                                   const capture::DialogContent& content,
                                   const std::function<bool()>& customButton) override {
            return target_.Show(showing, content, customButton);
        }
        bool CopyToClipboard(const std::string& text) override {
            return target_.CopyToClipboard(text);
        }

      private:
        ScriptedPresenter& target_;
    };
};

// Delivery hooks that keep every job instead of sending it: each report is to go out, and its
// finish runs on the calling thread, as a delivery without a thread of its own runs it.
class RecordingDelivery {
  public:
    capture::ReportDeliveryHooks Hooks() {
        capture::ReportDeliveryHooks hooks;
        hooks.mustDeliver = [](const capture::TRurudoModuleOptions&, bool, bool) { return true; };
        hooks.deliver = [this](capture::DeliveryJob job, bool) {
            if (job.finish) {
                job.finish();
            }
            jobs.push_back(std::move(job));
            return false;
        };
        return hooks;
    }

    std::vector<capture::DeliveryJob> jobs;
};

// Writes every instruction as `kText` and records the addresses it was asked for.
class RecordingInstructionWriter {
  public:
    static constexpr const char* kText = "recorded instruction";

    capture::InstructionWriter Writer() {
        return [this](const std::uint8_t*, std::size_t, std::uint64_t address) {
            addresses.push_back(address);
            return std::string(kText);
        };
    }

    std::vector<std::uint64_t> addresses;
};

// Records the log files handed to it and answers whether the mail client took them.
class RecordingMailer {
  public:
    explicit RecordingMailer(bool taken = true) : taken_(taken) {}

    capture::InternalBugMailer Mailer() {
        return [this](const std::string& logFile) {
            mailed.push_back(logFile);
            return taken_;
        };
    }

    std::vector<std::string> mailed;

  private:
    bool taken_;
};

// Counts the starts and stops of the freeze watchdog that the options ask for.
class RecordingWatchdog {
  public:
    capture::FreezeWatchdogControl Control() {
        return {[this] { ++starts; }, [this] { ++stops; }};
    }

    int starts = 0;
    int stops = 0;
};

}  // namespace rudevudid::testing
