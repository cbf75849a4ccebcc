/*
 * Keeps a module's functions sorted by address and finds the one covering an address by binary
 * search.
 */
#include "reporter/capture/debug/elf_symbols.h"

#include <algorithm>

namespace rudevudid::capture {

TRurudoFunctionsList::TRurudoFunctionsList(std::vector<TRurudoFunctionInfo> functions)
    : functions_(std::move(functions)) {
    // Stable, so functions sharing an address keep their input order, and Find takes the last of
    // them.
    std::stable_sort(functions_.begin(), functions_.end(),
                     [](const TRurudoFunctionInfo& a, const TRurudoFunctionInfo& b) {
                         return a.address < b.address;
                     });
}

const TRurudoFunctionInfo* TRurudoFunctionsList::Find(std::uintptr_t address) const {
    auto after = std::upper_bound(functions_.begin(), functions_.end(), address,
                                  [](std::uintptr_t value, const TRurudoFunctionInfo& function) {
                                      return value < function.address;
                                  });
    if (after == functions_.begin()) {
        return nullptr;
    }
    const TRurudoFunctionInfo& candidate = *(after - 1);
    // A size of zero or less still covers the start: a function at 0x1000 with size 0 matches only
    // 0x1000, while size 0x20 matches up to 0x101f.
    const std::uintptr_t size =
        static_cast<std::uintptr_t>(std::max<std::int32_t>(candidate.size, 1));
    return address - candidate.address < size ? &candidate : nullptr;
}

}  // namespace rudevudid::capture
