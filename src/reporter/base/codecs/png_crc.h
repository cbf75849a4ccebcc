#pragma once

#include <cstdint>
#include <string_view>

namespace rudevudid::capture {

// The CRC-32 of the PNG standard (polynomial 0xEDB88320, register starting at all ones, final
// complement). `crc` is the CRC of the bytes before these ones, 0 for none, so a chunk's CRC over
// its type and data is PngCrc(PngCrc(0, type), data). "123456789" gives 0xCBF43926.
uint32_t PngCrc(uint32_t crc, std::string_view bytes);

}  // namespace rudevudid::capture
