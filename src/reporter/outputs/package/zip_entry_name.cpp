#include "reporter/outputs/package/zip_entry_name.h"

#include <algorithm>

namespace rudevudid::delivery {

namespace {

constexpr uint16_t kUtf8Name = 1 << 11;

// Strict UTF-8, as readers decode a name marked as UTF-8: overlong forms, surrogates and code
// points past Unicode make them refuse it.
bool IsUtf8(std::string_view text) {
    static constexpr uint32_t kLeastOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (lead >= 0x80) {
            length = (lead & 0xE0) == 0xC0   ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                                             : 0;
            if (length == 0 || text.size() - i < length) {
                return false;
            }
            uint32_t code = lead & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    return false;
                }
                code = (code << 6) | (next & 0x3F);
            }
            if (code < kLeastOfLength[length] || code > 0x10FFFF ||
                (code >= 0xD800 && code <= 0xDFFF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string ZipEntryName(std::string_view name) {
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    std::string entry(name);
    std::replace(entry.begin(), entry.end(), '\\', '_');
    if (entry.empty() || entry == "." || entry == "..") {
        entry = "_";
    }
    return entry;
}

// Names on this system are UTF-8 as a rule; the flag tells readers so, instead of leaving them
// to guess the old DOS code page. Plain ASCII names go without it, as do names that are not
// UTF-8 at all: a reader that believed the flag would refuse the whole archive, while without
// it the name's bytes still come out as they are.
uint16_t ZipNameFlags(std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && IsUtf8(name) ? kUtf8Name : 0;
}

}  // namespace rudevudid::delivery
