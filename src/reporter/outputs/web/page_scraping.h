#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// Reading values out of the pages a bug tracker returns, the way its forms would submit them.
// Every search ignores case; values are returned with their character entities decoded.

// The named Latin-1 entities, "&nbsp;" (a plain space) and "&#n;", written as UTF-8.
std::string DecodeEntities(std::string_view text);

// The value of the first <input> named `name`; nullopt when there is no such input.
std::optional<std::string> InputValue(std::string_view page, std::string_view name);
// The trimmed content of the first <textarea> named `name`.
std::optional<std::string> TextAreaValue(std::string_view page, std::string_view name);
// The value of the option marked "selected" in the first <select> named `name`.
std::optional<std::string> SelectedValue(std::string_view page, std::string_view name);
// The value of the first option of that select whose text equals `text`, else the selected one.
std::optional<std::string> OptionValueByText(std::string_view page, std::string_view name,
                                             std::string_view text);

// The text after the `occurrence`-th `marker` (counting from 1), up to the first space, double
// quote, "&", single quote, "<", ">" or backslash; empty when the marker is not there.
std::string ValueAfterMarker(std::string_view page, std::string_view marker, int occurrence = 1);

// Whether two texts are equal without regard to case.
bool SameText(std::string_view a, std::string_view b);

// Whether `needle` occurs in `haystack`, without regard to case.
bool ContainsText(std::string_view haystack, std::string_view needle);

// A summary such as "[v1.0.0.0 - 7]: 1A2B (EAccessViolation)" with its occurrence counter (the
// number after " - ", up to "]") one higher. A value without such a counter comes back as it is.
// nullopt when the counter has reached 9999 and must not grow any more.
std::optional<std::string> BumpCounter(std::string_view value);

}  // namespace rudevudid::delivery
