/*
 * Formats dates, durations and decimal numbers as the report writes them, with fixed English day
 * and month tables that do not depend on the locale. ReportDate(time_t) converts to local time and
 * passes that moment's zone offset from the tm to the formatting overload. ReportDuration and
 * TwoDecimals work on their own.
 */
#include "reporter/handling/report/report_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace rudevudid::capture {
namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string ZoneOffset(long utcOffsetSeconds) {
    // Only whole hours are kept, truncated toward zero: 19800 seconds (5.5 h) gives "+0500",
    // -12600 gives "-0300", and -1800 gives "+0000".
    const long hours = utcOffsetSeconds / 3600;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld00", hours < 0 ? '-' : '+', std::labs(hours));
    return text;
}

void AppendUnit(std::string& text, std::int64_t count, const char* unit) {
    text.append(std::to_string(count)).append(" ").append(unit);
    if (count > 1) {
        text.push_back('s');
    }
}

}  // namespace

std::string ReportDate(const std::tm& local, long utcOffsetSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %s",
                  kDays[(local.tm_wday % 7 + 7) % 7], local.tm_mday,
                  kMonths[(local.tm_mon % 12 + 12) % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, ZoneOffset(utcOffsetSeconds).c_str());
    return text;
}

std::string ReportDate(std::time_t when) {
    std::tm local{};
    // A time that cannot be converted gives empty text.
    if (::localtime_r(&when, &local) == nullptr) {
        return {};
    }
    return ReportDate(local, local.tm_gmtoff);
}

std::string ReportDuration(std::int64_t seconds) {
    // Negative spans count as zero, so -5 gives "0 second"; a count of 0 or 1 takes no "s".
    seconds = std::max<std::int64_t>(seconds, 0);
    const std::int64_t days = seconds / 86400;
    const std::int64_t hours = seconds / 3600 % 24;
    const std::int64_t minutes = seconds / 60 % 60;
    std::string text;
    // Example: 90061 gives "1 day, 1 hour, 1 minute, 1 second", and 3600 gives "1 hour, 0 second".
    for (const auto& [count, unit] :
         {std::pair{days, "day"}, std::pair{hours, "hour"}, std::pair{minutes, "minute"}}) {
        if (count != 0) {
            AppendUnit(text, count, unit);
            text.append(", ");
        }
    }
    AppendUnit(text, seconds % 60, "second");
    return text;
}

std::string TwoDecimals(double value) {
    char text[64];
    // Rounds before printing, then strips trailing zeros only after a decimal point: 2.499 gives
    // "2.50" and then "2.5"; 100 gives "100.00" and then "100".
    std::snprintf(text, sizeof text, "%.2f", std::round(value * 100) / 100);
    std::string result = text;
    if (result.find('.') != std::string::npos) {
        while (result.ends_with('0')) {
            result.pop_back();
        }
        if (result.ends_with('.')) {
            result.pop_back();
        }
    }
    return result;
}

}  // namespace rudevudid::capture
