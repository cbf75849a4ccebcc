/*
 * Keeps the exception log in memory as a list of entry texts. The constructor loads the file once
 * with ReadLogContent and cuts it with CutLogEntries. AddEntry and SetEntryItem change only the
 * list, so nothing reaches the disk until FlushLog writes the whole log with ReplaceLogContent.
 * The item helpers of entry_items.h work on one entry text addressed by index, and LogXml turns
 * every entry into XML through EntryXml.
 */
#include "reporter/handling/log/log_file.h"

#include <algorithm>
#include <optional>

#include "reporter/handling/log/entry_items.h"
#include "reporter/handling/log/item_value.h"
#include "reporter/handling/log/log_entries.h"
#include "reporter/handling/log/log_storage.h"

namespace rudevudid::capture {
namespace {

constexpr std::string_view kVersionLineStart = "RudevuDid ";

// `text` with two more blanks in front of every line.
std::string Indented(std::string_view text) {
    std::string indented;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(kCrLf, start);
        end = end == std::string_view::npos ? text.size() : end + kCrLf.size();
        indented.append("  ").append(text.substr(start, end - start));
        start = end;
    }
    return indented;
}

}  // namespace

TLogFile::TLogFile(std::string fileName, bool readOnly)
    : fileName(std::move(fileName)), readOnly(readOnly) {
    if (this->fileName.empty()) {
        return;
    }
    if (std::optional<std::string> content = ReadLogContent(this->fileName)) {
        entries = CutLogEntries(*content);
    }
}

void TLogFile::AddEntry(std::string_view reportText, int limit) {
    if (limit >= 0) {
        // keep makes room for the new entry: a limit of 3 keeps the newest 2 and the push brings
        // the count back to 3; a limit of 0 or 1 keeps none, so only the new entry remains.
        const std::size_t keep = static_cast<std::size_t>(std::max(limit, 1)) - 1;
        if (entries.size() > keep) {
            entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(keep));
        }
    }
    entries.push_back(std::string(reportText) + std::string(kEntryEnd));
}

int TLogFile::FindEntry(const std::vector<std::string>& items,
                        const std::vector<std::string>& values) const {
    const std::size_t pairs = std::min(items.size(), values.size());
    // Searched newest first, so the latest matching entry wins; one matching pair is enough, and
    // empty lists give -1.
    for (int index = EntryCount() - 1; index >= 0; --index) {
        for (std::size_t i = 0; i < pairs; ++i) {
            if (ItemHasValue(entries[index], items[i], values[i])) {
                return index;
            }
        }
    }
    return -1;
}

std::string TLogFile::GetEntryItem(std::string_view item, int index) const {
    return InRange(index) ? GetItem(entries[index], item) : std::string();
}

bool TLogFile::SetEntryItem(std::string_view item, std::string_view value, int index,
                            std::string_view label) {
    return InRange(index) && SetItem(entries[index], item, value, label);
}

void TLogFile::FlushLog() {
    if (readOnly || fileName.empty()) {
        throw LogFileError("Cannot create file \"" + fileName + "\". " +
                           (readOnly ? "The log was opened read-only." : "The log has no file."));
    }
    std::string text = GetLogText();
    // An entry added from a report that ends with a line end would leave four empty lines at
    // the end of the file; three are enough to close the last entry.
    const std::string fivePairs = std::string(kEntryEnd) + std::string(kCrLf) + std::string(kCrLf);
    // GetLogText puts a CR LF after each entry's three pairs, so a report that ends in CR LF
    // leaves five pairs at the end; cutting one leaves four. Only the last entry is checked.
    if (text.ends_with(fivePairs)) {
        text.resize(text.size() - kCrLf.size());
    }
    ReplaceLogContent(fileName, text);
}

std::string TLogFile::EntryText(int index) const {
    return InRange(index) ? entries[index] : std::string();
}

std::string TLogFile::GetLogText() const {
    std::string text;
    for (const std::string& entry : entries) {
        text.append(entry).append(kCrLf);
    }
    return text;
}

std::string TLogFile::EntryVersion(int index) const {
    if (!InRange(index)) {
        return {};
    }
    const std::string& entry = entries[index];
    // Without a CR LF the whole entry is the first line. Its first ten characters are skipped
    // unchecked: "RudevuDid 6.0.6" gives "6.0.6", and a first line of ten characters or fewer
    // gives an empty version.
    const std::size_t lineEnd = std::min(entry.find(kCrLf), entry.size());
    if (lineEnd <= kVersionLineStart.size()) {
        return {};
    }
    return entry.substr(kVersionLineStart.size(), lineEnd - kVersionLineStart.size());
}

std::string TLogFile::LogXml() const {
    std::string xml = "<Doc>" + std::string(kCrLf);
    for (int index = 0; index < EntryCount(); ++index) {
        // The decoder is passed only while a password is set; otherwise the call stack keeps its
        // names as stored.
        xml.append(Indented(EntryXml(entries[index], EntryVersion(index),
                                     LogPassword.empty() ? nullptr : DecodeProtectedName)));
    }
    return xml.append("</Doc>").append(kCrLf);
}

void TLogFile::SaveXml(const std::string& xmlFileName) const {
    // Unlike FlushLog, this writes even when the log was opened read-only.
    ReplaceLogContent(xmlFileName, LogXml());
}

}  // namespace rudevudid::capture
