/*
 * Runs the reporter's dialogs and the progress window over a JsonLines channel to the companion.
 * Each request takes a fresh id from nextId_, and the wait that follows drops every message except
 * the reply of that type and id, so a late reply to an earlier request is never taken. The owned
 * process only keeps the companion alive; all talk goes through channel_. progressText_ and
 * progressPercent_ hold progress changes the channel could not take yet.
 */
#include "reporter/outputs/dialogs/companion_presenter.h"

#include <system_error>

#include "reporter/outputs/dialogs/companion_locator.h"
#include "reporter/outputs/dialogs/companion_protocol.h"

namespace rudevudid::delivery {

CompanionPresenter::CompanionPresenter(int socket, std::unique_ptr<CompanionProcess> process,
                                       std::chrono::milliseconds answerMargin)
    : process_(std::move(process)), channel_(socket), answerMargin_(answerMargin) {}

capture::DialogAnswer CompanionPresenter::Show(const capture::DialogShowing& showing,
                                               const capture::DialogContent& content,
                                               const std::function<bool()>& customButton) {
    // Ids start at 1 and only grow, so the -1 fallback of NumberField never matches a real
    // request.
    const int id = nextId_++;
    if (!channel_.Send(ShowMessage(id, showing, content))) {
        throw capture::DialogUnavailable("the dialog companion is gone");
    }
    // With autoCloseSeconds 30 and the default margin of 60 the wait ends 90 seconds from now;
    // with 0 or less it ends only when the companion closes the channel.
    const auto deadline = content.autoCloseSeconds > 0
                              ? JsonLines::Clock::now() +
                                    std::chrono::seconds(content.autoCloseSeconds) + answerMargin_
                              : JsonLines::Clock::time_point::max();
    for (;;) {
        const std::optional<nlohmann::json> message = channel_.Receive(deadline);
        // No message means the channel closed or the deadline passed; Closed() tells which for the
        // error text.
        if (!message) {
            throw capture::DialogUnavailable(channel_.Closed()
                                                 ? "the dialog companion ended without an answer"
                                                 : "the dialog companion did not answer in time");
        }
        const std::string type = TextField(*message, "type");
        if (type == "result" && NumberField(*message, "id", -1) == id) {
            return AnswerFromResult(*message, showing.choices);
        }
        if (type == "event") {
            // Close only for a "customButton" event with a callback given that returns true; any
            // other event is answered with closeDialog false.
            const bool close =
                TextField(*message, "event") == "customButton" && customButton && customButton();
            // Every event is answered, echoing its id, or null when it has none.
            const auto requestId = message->find("id");
            channel_.Send(
                EventReply(requestId != message->end() ? *requestId : nlohmann::json(), close));
        }
    }
}

// False when the request cannot be sent, no matching "clipboard-done" arrives within
// kClipboardWait, or its "ok" is false or missing.
bool CompanionPresenter::CopyToClipboard(const std::string& text) {
    const int id = nextId_++;
    if (!channel_.Send(ClipboardMessage(id, text))) {
        return false;
    }
    const auto deadline = JsonLines::Clock::now() + kClipboardWait;
    while (const std::optional<nlohmann::json> message = channel_.Receive(deadline)) {
        if (TextField(*message, "type") == "clipboard-done" &&
            NumberField(*message, "id", -1) == id) {
            return FlagField(*message, "ok", false);
        }
    }
    return false;
}

bool CompanionPresenter::OpenProgress(bool foreground, const capture::DialogContent& content) {
    // Pending changes of an earlier window must not reach the new one.
    progressText_.reset();
    progressPercent_.reset();
    const int id = nextId_++;
    if (!channel_.Send(ProgressShowMessage(id, foreground, content))) {
        return false;
    }
    const auto deadline = JsonLines::Clock::now() + kProgressWait;
    while (const std::optional<nlohmann::json> message = channel_.Receive(deadline)) {
        if (TextField(*message, "type") == "result" && NumberField(*message, "id", -1) == id) {
            // A result without a boolean "shown" counts as not shown.
            return FlagField(*message, "shown", false);
        }
    }
    // Too late: a window that comes up after all must not stay behind.
    CloseProgress();
    return false;
}

// A field not given keeps its pending value: after a busy send left text "A" pending, an update
// with only percent 50 sends both "A" and 50.
bool CompanionPresenter::UpdateProgress(const std::optional<std::string>& text,
                                        std::optional<int> percent) {
    if (text) {
        progressText_ = text;
    }
    if (percent) {
        progressPercent_ = percent;
    }
    // A deadline of now means the send never waits; kBusy keeps the merged values for the next
    // update and still reports success, kGone reports failure.
    switch (channel_.Send(ProgressUpdateMessage(progressText_, progressPercent_),
                          JsonLines::Clock::now())) {
        case JsonLines::SendResult::kSent:
            progressText_.reset();
            progressPercent_.reset();
            return true;
        case JsonLines::SendResult::kBusy:
            return true;
        case JsonLines::SendResult::kGone:
            break;
    }
    return false;
}

void CompanionPresenter::CloseProgress() {
    progressText_.reset();
    progressPercent_.reset();
    // Whether the close arrives is not checked; the caller carries on either way.
    channel_.Send(ProgressCloseMessage(), JsonLines::Clock::now() + kProgressCloseWait);
}

std::unique_ptr<capture::DialogPresenter> OpenDialogCompanion() {
    const std::string program = FindCompanion();
    if (program.empty()) {
        throw capture::DialogUnavailable(std::string(kCompanionName) + " not found");
    }
    // The socket is read before the process is moved into the presenter, which then owns it.
    try {
        auto process = std::make_unique<CompanionProcess>(program);
        const int socket = process->Socket();
        return std::make_unique<CompanionPresenter>(socket, std::move(process));
    } catch (const std::system_error& error) {
        // A start failure surfaces as DialogUnavailable, the same error the factory gives when no
        // companion is found.
        throw capture::DialogUnavailable(error.what());
    }
}

}  // namespace rudevudid::delivery
