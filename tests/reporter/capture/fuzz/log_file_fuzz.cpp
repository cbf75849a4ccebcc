// libFuzzer target of the log loader and the item functions: any bytes as a log file must load
// without a fault, give only whole entries, and survive reading, finding, changing and the XML
// form of every entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reporter/handling/log/entry_items.h"
#include "reporter/handling/log/log_entries.h"
#include "reporter/handling/log/log_xml.h"

using namespace rudevudid::capture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    for (std::string entry : CutLogEntries(content)) {
        if (!entry.ends_with(kEntryEnd) || entry.find("-\r\n|") == std::string::npos) {
            std::abort();
        }
        for (const char* item : {"2.7", "2.8", "1.1", "8.1"}) {
            const std::string value = GetItem(entry, item);
            ItemHasValue(entry, item, value);
            SetItem(entry, item, "a: b\r\n\r\nc.", "Count");
            if (GetItem(entry, item) != "a: b\r\n\r\nc." && FindItem(entry, item)) {
                std::abort();  // a value written is a value read
            }
        }
        EntryXml(entry, entry.substr(std::min<std::size_t>(10, entry.size()), 5));
    }
    return 0;
}
