#pragma once

#include <optional>
#include <string>

#include "reporter/handling/pipeline/exception_dialogs.h"

namespace rudevudid::delivery {

// The send progress window of a presenter that can draw one. The sending thread drives it; the
// delivery must go on whatever becomes of the window, so only the opening waits for an answer.
class ProgressWindowHost {
  public:
    virtual ~ProgressWindowHost() = default;

    // Opens the window (`content` gives the texts and the look) and waits until it is up. False
    // when it cannot be shown: no display, the companion gone, or no answer in time.
    virtual bool OpenProgress(bool foreground, const capture::DialogContent& content) = 0;
    // Changes the text line, the bar or both without waiting. An update the companion cannot
    // take at once is kept and goes out merged with the next one. False when the companion is
    // gone.
    virtual bool UpdateProgress(const std::optional<std::string>& text,
                                std::optional<int> percent) = 0;
    // Closes the window; waits a few seconds at most for room in the socket.
    virtual void CloseProgress() = 0;
};

}  // namespace rudevudid::delivery
