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
    bool Send(const nlohmann::json& message);

    // The next object, waiting until `deadline` (Clock::time_point::max(): no limit). Lines that
    // are not objects are skipped. Empty at end of file, on an error and at the deadline;
    // Closed() tells the first two apart.
    std::optional<nlohmann::json> Receive(Clock::time_point deadline);

    bool Closed() const { return closed_; }

  private:
    // Takes a complete line out of the buffer when there is one.
    std::optional<std::string> TakeLine();

    int fd_;
    std::string buffer_;
    bool dropping_ = false;  // inside a line that was too long
    bool closed_ = false;
};

}  // namespace rudevudid::delivery
