#include "reporter/capture/debug/debug_data_generator.h"

#include <stdexcept>

#include "reporter/capture/debug/debug_data_writer.h"
#include "reporter/capture/debug/debug_names.h"
#include "reporter/capture/debug/dwarf_module.h"

namespace rudevudid::capture {

std::vector<std::uint8_t> GenerateDebugData(const std::string& path, const std::string& password) {
    DwarfModule module(path);
    if (!module.valid()) {
        throw std::runtime_error("no DWARF debug information in " + path);
    }
    NameProtection protect;
    if (!password.empty()) {
        protect = [&password](std::string_view part) { return ProtectDebugName(part, password); };
    }
    return EncodeDebugData(module.AllRanges(), protect);
}

}  // namespace rudevudid::capture
