// Damaged logs: random cuts, flipped bytes and inserted line ends never crash the loader, the
// item functions or the XML form, and what loads is always made of whole entries.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "reporter/handling/log/entry_items.h"
#include "reporter/handling/log/log_entries.h"
#include "reporter/handling/log/log_xml.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

// Makes 1 to 20 random changes: overwrite a byte, insert an empty-line run or an LF, erase up to
// 199 bytes, truncate, or insert 1 to 4 NULs or CRs. The loop stops once the text is empty,
// because "at" is taken modulo the size.
std::string Damaged(std::string text, std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 4);
    const int changes = 1 + static_cast<int>(random() % 20);
    for (int i = 0; i < changes && !text.empty(); ++i) {
        const std::size_t at = random() % text.size();
        switch (kind(random)) {
            case 0:
                text[at] = static_cast<char>(random());
                break;
            case 1:
                text.insert(at, random() % 2 == 0 ? "\r\n\r\n\r\n\r\n" : "\n");
                break;
            case 2:
                text.erase(at, random() % 200);
                break;
            case 3:
                text.resize(at);
                break;
            default:
                text.insert(at, std::string(1 + random() % 4, random() % 2 == 0 ? '\0' : '\r'));
                break;
        }
    }
    return text;
}

// Runs 2000 damaged copies of the fixture through CutLogEntries and every item and XML function.
// Only the form of what is cut is asserted; the other calls only must not crash.
TEST(LogRobustness, DamagedLogsLoadAsWholeEntriesOrNothing) {
    const std::string log = rudevudid::testing::ReadAll(
        (std::filesystem::path(__FILE__).parent_path() / "fixtures" / "two_entries.rdl").string());
    ASSERT_FALSE(log.empty());
    // The fixed seed gives the same damage in every run, so a failing round can be replayed.
    std::mt19937 random(20261212);
    for (int round = 0; round < 2000; ++round) {
        const std::string damaged = Damaged(log, random);
        // Each cut entry must end with kEntryEnd, hold a border line followed by a table row, and
        // contain no run of four line ends, which would mean two entries had been merged.
        for (std::string entry : CutLogEntries(damaged)) {
            ASSERT_TRUE(entry.ends_with(kEntryEnd));
            ASSERT_NE(entry.find("-\r\n|"), std::string::npos);
            ASSERT_EQ(entry.find("\r\n\r\n\r\n\r\n"), std::string::npos);
            // 9.9 is a number that no entry holds, so the functions are also run on an item that
            // is missing.
            for (const char* item : {"2.7", "2.8", "2.6", "1.1", "9.9"}) {
                const std::string value = GetItem(entry, item);
                ItemHasValue(entry, item, value);
                SetItem(entry, item, "a: b\r\n\r\nc", "Label");
            }
            // The second argument is just a short slice of the entry itself, so EntryXml also gets
            // arbitrary text there.
            EntryXml(entry, entry.substr(std::min<std::size_t>(10, entry.size()), 5));
        }
    }
}

}  // namespace
}  // namespace rudevudid::capture
