#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

// Three CR LF pairs: how every entry of the log ends in memory.
inline constexpr std::string_view kEntryEnd = "\r\n\r\n\r\n";

// Cuts the content of a log file into its entries, oldest first. Line ends are made CR LF
// (a CR or an LF alone counts as a line end); content that does not end with four line ends
// gets three CR LF pairs appended, so that a last entry whose last line has its line end is
// kept whatever number of empty lines follows it. An entry ends at the first run of four or more
// line ends (three empty lines) and is kept as its text up to that run followed by kEntryEnd; the
// next entry starts after the whole run. Only entries that hold a table (a line ending in
// "-" directly followed by a line starting with "|") are kept, so stray text, garbage and a
// cut-off last entry are dropped. Content shorter than 6 bytes has no entries.
std::vector<std::string> CutLogEntries(std::string_view content);

}  // namespace rudevudid::capture
