#include "reporter/capture/debug/debug_data_generator.h"

#include <stdexcept>

#include "reporter/capture/debug/debug_data_writer.h"
#include "reporter/capture/debug/dwarf_module.h"

namespace rudevudid::capture {

std::vector<std::uint8_t> GenerateDebugData(const std::string& path) {
    DwarfModule module(path);
    if (!module.valid()) {
        throw std::runtime_error("no DWARF debug information in " + path);
    }
    return EncodeDebugData(module.AllRanges());
}

}  // namespace rudevudid::capture
