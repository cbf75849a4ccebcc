#pragma once

#include <optional>
#include <string>

#include "reporter/capture/debug/module_debug_info.h"

namespace rudevudid::capture {

// The own debug data in the stored block of the module file `file`, with the decoder its names
// need: XORed names below version 500; from 500 plain names when the block's check word belongs
// to the empty password (the build protected nothing), else names protected with the debug-data
// password, deciphered when `password` validates against the check word and shown as "?" and
// Base64 otherwise. nullopt when the file has no usable block or the block no debug data.
// Never throws.
std::optional<OwnDebugData> ReadOwnDebugData(const std::string& file,
                                             const std::optional<std::string>& password = {});

}  // namespace rudevudid::capture
