#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace rudevudid::delivery {

// One JSON object per line over a stream socket, the framing of the dialog companion. Not
// thread-safe; one reader and writer.
class JsonLines {
  public:
    using Clock = std::chrono::steady_clock;

    // The longest line accepted; a longer one is dropped whole.
    static constexpr std::size_t kLongestLine = std::size_t{64} << 20;

    // Uses `fd` (not owned).
    explicit JsonLines(int fd) : fd_(fd) {}

    // Writes `message` and a line feed. Invalid UTF-8 in strings is sent as U+FFFD. False when
    // the peer is gone (never SIGPIPE).
    bool Send(const nlohmann::json& message) {
        return Send(message, Clock::time_point::max()) == SendResult::kSent;
    }

    enum class SendResult {
        kSent,  // taken whole; a tail the socket could not take yet goes before the next line
        kBusy,  // the peer reads nothing and the socket is full: not sent at all
        kGone,  // the peer is gone
    };
    // Writes `message` waiting for room in the socket at most until `deadline` (now: not at
    // all), so that a peer that stopped reading cannot hold the writer up.
    SendResult Send(const nlohmann::json& message, Clock::time_point deadline);

    // The next object, waiting until `deadline` (Clock::time_point::max(): no limit). Lines that
    // are not objects are skipped. Empty at end of file, on an error and at the deadline;
    // Closed() tells the first two apart.
    std::optional<nlohmann::json> Receive(Clock::time_point deadline);

    bool Closed() const { return closed_; }

  private:
    // Writes what is left of earlier lines, waiting for room until `deadline`.
    SendResult Flush(Clock::time_point deadline);
    // Takes a complete line out of the buffer when there is one.
    std::optional<std::string> TakeLine();

    int fd_;
    std::string buffer_;
    std::string unsent_;     // the tail of a line the socket has not taken yet
    bool dropping_ = false;  // inside a line that was too long
    bool closed_ = false;
};

}  // namespace rudevudid::delivery
