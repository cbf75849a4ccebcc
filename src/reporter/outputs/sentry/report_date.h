#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rudevudid::delivery {

// The moment of a date as reports write it, "Sat, 12 Dec 2026 13:00:05 +0100" (English names,
// the zone's offset from universal time in hours and minutes), as seconds since the Unix epoch.
// Nothing for a text of any other form or a date that does not exist.
std::optional<std::int64_t> ReportDateSeconds(std::string_view date);

}  // namespace rudevudid::delivery
