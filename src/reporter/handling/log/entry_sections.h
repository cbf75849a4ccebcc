#pragma once

#include <string>
#include <string_view>

namespace rudevudid::capture {

// The parts of one log entry, cut by the landmarks of the report layout: a table starts where a
// line ending in "-" is followed by a line starting with "|"; a section title is a line ending
// in ":" followed by a line starting with "-". Lines are joined with CR LF, without a line end
// after the last. A part that is not found is empty.
struct EntrySections {
    std::string general;    // from the entry's start to the first table's title, trimmed
    std::string callStack;  // the first table, from its top border to its bottom border
    std::string modules;    // the table of the first section title after the call stack
    std::string processes;  // the table of the second one (versions from "6.0")
    std::string assembler;  // the listing under the third one (versions from "6.0")
    std::string cpu;        // the CPU text (only when it holds a register line)
    std::string steps;      // versions below "5.0": the listing under the title after the CPU text
};

// Versions of the reporter are compared as plain texts, character by character.
inline bool VersionBelow(std::string_view version, std::string_view other) {
    return version < other;
}

// Cuts `entry`, written by reporter version `version`, into its parts.
EntrySections CutEntrySections(std::string_view entry, std::string_view version);

}  // namespace rudevudid::capture
