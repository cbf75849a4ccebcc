/*
 * Loads the options that another module published in its shared block. A missing block, an empty
 * one, or a first byte of 0 means nothing was published, and the options are left untouched.
 * Options that fail to load are reset to their defaults.
 */
#include "reporter/config/storage/shared_options_block.h"

#include "reporter/config/options/module_options.h"

namespace rudevudid::capture {

bool LoadSharedOptions(uint32_t processId, uintptr_t moduleHandle, TRurudoModuleOptions& options) {
    const std::optional<std::string> data = ReadSharedOptionsBlock(processId, moduleHandle);
    if (!data || data->empty() || (*data)[0] == '\0') {
        return false;
    }
    try {
        // substr(1) skips the marker byte in front of the saved options.
        options.LoadFromBytes(std::string_view(*data).substr(1));
    } catch (...) {
        options.SetDefaults();
        return false;
    }
    return true;
}

}  // namespace rudevudid::capture
