#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

// The fields of the parts of a log entry (see CutEntrySections), read as the report lays them
// out. The log's XML form and every other reader of logged reports share these readers, so that
// a report reads the same wherever it goes.

// The lines of one part of an entry; a part the entry lacks has none at all.
std::vector<std::string_view> SectionLines(std::string_view section);

// Removes blanks from both ends.
std::string_view TrimBlanks(std::string_view text);

// The words of a line: its runs of characters other than blanks.
std::vector<std::string_view> BlankSeparatedWords(std::string_view line);

// The rows of a table part (borders, header and "|-" separators left out), each split at "|"
// into trimmed fields; a trailing empty field is dropped. Thread headers and the empty rows
// between threads are rows of one field.
std::vector<std::vector<std::string>> EntryTableRows(std::string_view table);

// A thread header of the call-stack table: "*Exception Thread: ID=12; Priority=Normal;
// Class=; [Main]" gives the values after "=" of the parts after the first ": ", and whether the
// main-thread mark follows them.
struct ThreadHeader {
    std::string id, priority, className;
    bool mainThread = false;
};
ThreadHeader ParseThreadHeader(std::string_view header);

// The numbered items of the general part, group by group, their values restored.
struct GeneralItem {
    std::string id;  // "2.7"
    std::string label;
    std::string value;
};
struct GeneralGroup {
    std::string label;
    std::vector<GeneralItem> items;
};
std::vector<GeneralGroup> ReadGeneralGroups(std::string_view general);

// The register values of the CPU part by name ("RAX", "EIP", ...), from its register lines (the
// third up to the first empty line); registers written "????" have none.
std::map<std::string, std::string, std::less<>> ReadCpuRegisters(std::string_view cpu);

}  // namespace rudevudid::capture
