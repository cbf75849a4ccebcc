#include "reporter/outputs/sentry/report_date.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "reporter/handling/log/entry_fields.h"

namespace rudevudid::delivery {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A number of digits only: no sign, no blanks.
std::optional<int> Number(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value > 1000000 ? std::nullopt : std::optional<int>(static_cast<int>(value));
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> ReportDateSeconds(std::string_view date) {
    // "Sat," "12" "Dec" "2026" "13:00:05" "+0100"
    const std::vector<std::string_view> words = capture::BlankSeparatedWords(date);
    if (words.size() != 6 || !words[0].ends_with(",")) {
        return std::nullopt;
    }
    int month = 0;
    while (month < 12 && kMonths[month] != words[2]) {
        ++month;
    }
    ++month;
    const std::optional<int> day = Number(words[1]);
    const std::optional<int> year = Number(words[3]);
    const std::string_view time = words[4];
    const std::string_view zone = words[5];
    if (month > 12 || !day || !year || *year < 1 || time.size() != 8 || time[2] != ':' ||
        time[5] != ':' || zone.size() != 5 || (zone[0] != '+' && zone[0] != '-')) {
        return std::nullopt;
    }
    const std::optional<int> hour = Number(time.substr(0, 2));
    const std::optional<int> minute = Number(time.substr(3, 2));
    const std::optional<int> second = Number(time.substr(6, 2));
    const std::optional<int> zoneHours = Number(zone.substr(1, 2));
    const std::optional<int> zoneMinutes = Number(zone.substr(3, 2));
    if (*day < 1 || *day > DaysInMonth(*year, month) || !hour || *hour > 23 || !minute ||
        *minute > 59 || !second || *second > 60 || !zoneHours || *zoneHours > 23 || !zoneMinutes ||
        *zoneMinutes > 59) {
        return std::nullopt;
    }
    const std::int64_t offset = (zone[0] == '-' ? -1 : 1) * (*zoneHours * 3600 + *zoneMinutes * 60);
    return DaysFromCivil(*year, month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second -
           offset;
}

}  // namespace rudevudid::delivery
