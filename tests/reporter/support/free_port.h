#pragma once

#include <cstdint>

namespace rudevudid::testing {

// A port of 127.0.0.1 that was free a moment ago (bound and released): TCP, or UDP with `udp`.
std::uint16_t FreePort(bool udp = false);

}  // namespace rudevudid::testing
