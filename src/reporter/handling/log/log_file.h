#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reporter/handling/log/log_xml.h"

namespace rudevudid::capture {

// The exception log: the reports the reporter has saved, one entry per report, oldest first.
// Entries are addressed by index from 0; every entry ends with three CR LF pairs in memory.
//
// The file is read whole when the object is made and written whole by FlushLog, which replaces
// it atomically: a crash or a full disk while writing leaves the previous log intact. Other
// processes may change the file meanwhile; the last writer's content wins. The object takes no
// lock: one exception is handled at a time.
class TLogFile {
  public:
    // Loads the log at `fileName` (a missing file gives an empty log; an empty name a log without
    // a file). The name is used as given: the reporter passes LogFileName after the usable-file
    // fallback (UsableFileName, storage/file_places.h), a tool the file its user named. A
    // `readOnly` log refuses FlushLog. Throws LogFileError when the file exists but cannot be read.
    TLogFile(std::string fileName, bool readOnly);

    const std::string& FileName() const { return fileName; }

    // Appends `reportText` as the newest entry. Unless `limit` is negative (keep every entry),
    // the oldest entries are removed first so that at most `limit` remain (a limit of 0 counts
    // as 1).
    void AddEntry(std::string_view reportText, int limit);

    // The index of the newest entry in which at least one of the items `items[i]` has the value
    // `values[i]`, or -1. Pairs beyond the shorter of the two lists are ignored.
    int FindEntry(const std::vector<std::string>& items,
                  const std::vector<std::string>& values) const;

    // The value of item `item` (such as "2.8") of entry `index`, escapes restored; empty when
    // the index is out of range or the entry has no such item.
    std::string GetEntryItem(std::string_view item, int index) const;

    // Sets the value of item `item` of entry `index`, inserting the item with the label `label`
    // at the end of its group when it is missing. Returns false when nothing changed: the index
    // is out of range, or a missing item has no group to go to.
    bool SetEntryItem(std::string_view item, std::string_view value, int index,
                      std::string_view label);

    // Writes every entry to the file, creating it when it does not exist. Throws LogFileError
    // when the log is read-only, has no file name, or cannot be written (the file on disk then
    // keeps its previous content).
    void FlushLog();

    int EntryCount() const { return static_cast<int>(entries.size()); }

    // The text of entry `index` as it is kept (ending with three CR LF pairs); empty when out
    // of range.
    std::string EntryText(int index) const;

    // Every entry followed by one CR LF: the log as it stands in the file.
    std::string GetLogText() const;

    // The reporter version in the first line of entry `index` ("6.0.6" for "RudevuDid 6.0.6");
    // empty when out of range.
    std::string EntryVersion(int index) const;

    // The XML document of the whole log: "Doc" with one "Log" element per entry, every line
    // ending with CR LF.
    std::string LogXml() const;

    // Writes LogXml() to the file `xmlFileName`, replacing it atomically. Throws LogFileError.
    void SaveXml(const std::string& xmlFileName) const;

    // When not empty, protected names of the call stack are restored in the XML form through
    // DecodeProtectedName.
    std::string LogPassword;

    // Decodes a protected name with the key that the password opened (see log_xml.h).
    ProtectedNameDecoder DecodeProtectedName;

  private:
    bool InRange(int index) const { return index >= 0 && index < EntryCount(); }

    std::string fileName;
    bool readOnly;
    std::vector<std::string> entries;
};

}  // namespace rudevudid::capture
