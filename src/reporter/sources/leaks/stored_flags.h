#pragma once

#include <cstdint>

namespace rudevudid::leaks {

// `LeakTrackingFlags` of the running program's stored block (its RDDATA section), read with
// plain system calls: it runs before the C++ runtime is set up and must not allocate. 0 when the
// program has no usable block.
std::uint8_t ReadLeakTrackingFlags();

}  // namespace rudevudid::leaks
