#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// What the text of a report cannot say about its exception, known to whoever delivers it while
// the program runs. Everything is optional: `rdlog sentry` has only the logged text.
struct SentryEventFacts {
    std::optional<bool> fatal;    // the exception ends the program; unknown: fatal signals only
    std::optional<bool> handled;  // the program's own handler passed it on; unknown: not fatal
    std::string userEmail;        // typed in the dialog; empty: the report's user e-mail item
    std::string userSteps;        // typed in the dialog; empty: the report's steps, if any
};

// One event of a Sentry-compatible crash service.
struct SentryEvent {
    std::string eventId;  // 32 lower-case hexadecimal digits, random
    std::string json;     // the event payload, UTF-8 JSON
};

// Builds the event of one report: `reportText` is the report as the log keeps it (CR LF lines),
// so that a live delivery and a logged report give the same event. A report that lacks parts
// (sections not written, items hidden, a log of an older version) still gives a valid event
// without them. Reads the module files the report names for their build ids and sizes. Text
// that is not valid UTF-8 is replaced, never refused. Throws std::bad_alloc, or
// std::system_error when the system has no random source for the event id.
SentryEvent MakeSentryEvent(std::string_view reportText, const SentryEventFacts& facts = {});

}  // namespace rudevudid::delivery
