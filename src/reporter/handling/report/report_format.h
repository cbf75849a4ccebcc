#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace rudevudid::capture {

// A moment as the report writes it: "Sat, 12 Dec 2026 13:00:05 +0100", English day and month
// names, the day without a leading zero, and the local zone's offset from universal time in
// whole hours (with a sign and two digits, then "00"). `utcOffsetSeconds` is the zone offset
// in effect at that moment.
std::string ReportDate(const std::tm& local, long utcOffsetSeconds);

// The local time of `when` in the report's date form.
std::string ReportDate(std::time_t when);

// A span of time as the report writes it: "1 day, 2 hours, 3 minutes, 4 seconds"; days, hours
// and minutes only when not zero, the seconds always; a unit gets its "s" above 1.
std::string ReportDuration(std::int64_t seconds);

// `value` with two decimals at most and no trailing zeros: 12.5 gives "12.5", 3 gives "3".
std::string TwoDecimals(double value);

}  // namespace rudevudid::capture
