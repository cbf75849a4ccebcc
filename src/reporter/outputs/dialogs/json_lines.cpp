/*
 * Frames JSON objects as newline-ended lines on a stream socket, writing with nonblocking sends
 * and reading through poll and recv. Send first flushes any tail an earlier line left in unsent_,
 * so that lines never interleave, then queues and flushes the new one. Receive serves complete
 * lines from buffer_ through TakeLine before it reads more. closed_ is set on end of file or a
 * hard error by either side, and from then on Receive answers empty once the buffered lines are
 * used up.
 */
#include "reporter/outputs/dialogs/json_lines.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace rudevudid::delivery {

namespace {

// Milliseconds to wait in one poll for `deadline`; 0 when it has passed.
int PollTimeout(JsonLines::Clock::time_point deadline) {
    // With no deadline, each poll waits at most a minute and Flush simply polls again; a deadline
    // 250 ms ahead gives 250, and one already passed gives 0.
    if (deadline == JsonLines::Clock::time_point::max()) {
        return 60'000;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - JsonLines::Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

}  // namespace

JsonLines::SendResult JsonLines::Flush(Clock::time_point deadline) {
    while (!unsent_.empty()) {
        // MSG_DONTWAIT keeps a full socket from blocking here, so the only waiting is done by
        // poll, which is bounded by the deadline.
        const ssize_t n = send(fd_, unsent_.data(), unsent_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            unsent_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The send is always tried before the deadline is checked, so a deadline of now still
            // writes whatever fits.
            const int timeout = PollTimeout(deadline);
            if (timeout == 0) {
                return SendResult::kBusy;
            }
            pollfd wait{fd_, POLLOUT, 0};
            if (poll(&wait, 1, timeout) < 0 && errno != EINTR) {
                break;
            }
            continue;
        }
        // A zero return or any other error ends the loop, and with bytes still unsent the
        // connection counts as gone.
        break;
    }
    if (!unsent_.empty()) {
        closed_ = true;
        return SendResult::kGone;
    }
    return SendResult::kSent;
}

JsonLines::SendResult JsonLines::Send(const nlohmann::json& message, Clock::time_point deadline) {
    const SendResult before = Flush(deadline);
    if (before != SendResult::kSent) {
        return before;
    }
    std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    const std::size_t size = line.size();
    unsent_ = std::move(line);
    const SendResult result = Flush(deadline);
    // If part of the line went, the rest must follow it and stays in unsent_ for the next Flush,
    // so the line counts as sent.
    if (result == SendResult::kBusy && unsent_.size() == size) {
        unsent_.clear();  // nothing of it went: as if never sent
    } else if (result == SendResult::kBusy) {
        return SendResult::kSent;
    }
    return result;
}

std::optional<std::string> JsonLines::TakeLine() {
    for (;;) {
        const std::size_t end = buffer_.find('\n');
        if (end == std::string::npos) {
            // With no line feed within kLongestLine bytes, the partial line is discarded, and
            // dropping_ makes the next line feed end that discarded line instead of yielding its
            // tail.
            if (buffer_.size() > kLongestLine) {
                buffer_.clear();
                dropping_ = true;
            }
            return std::nullopt;
        }
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (dropping_) {
            dropping_ = false;  // the end of the line that was too long
            continue;
        }
        return line;
    }
}

std::optional<nlohmann::json> JsonLines::Receive(Clock::time_point deadline) {
    for (;;) {
        while (std::optional<std::string> line = TakeLine()) {
            // Parsing without exceptions yields a discarded value on bad JSON; that value is not
            // an object, so the line is skipped like any other non-object.
            nlohmann::json message = nlohmann::json::parse(*line, nullptr, false);
            if (message.is_object()) {
                return message;
            }
        }
        // closed_ is checked only after the buffer is drained, so lines that arrived before the
        // peer closed are still returned.
        if (closed_) {
            return std::nullopt;
        }
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        pollfd wait{fd_, POLLIN, 0};
        const int ready = poll(&wait, 1, timeout);
        if (ready < 0 && errno != EINTR) {
            closed_ = true;
            return std::nullopt;
        }
        // A timeout or EINTR loops back, so the deadline is checked again before the next poll.
        if (ready <= 0) {
            continue;
        }
        char chunk[65536];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // Zero bytes is the peer's end of file.
        if (n <= 0) {
            closed_ = true;
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace rudevudid::delivery
