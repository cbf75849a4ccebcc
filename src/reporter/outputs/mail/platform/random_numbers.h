#pragma once

#include <cstdint>

namespace rudevudid::delivery::platform {

// A number from the system's random source, which a peer cannot foresee from earlier ones:
// DNS transaction ids and source ports must not be guessable by an off-path forger.
uint32_t RandomNumber();

}  // namespace rudevudid::delivery::platform
