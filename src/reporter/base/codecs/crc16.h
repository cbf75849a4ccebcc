#pragma once

#include <cstdint>
#include <string_view>

namespace rudevudid::capture {

// CRC-16 with polynomial 0x1021, the register starting at 0, most significant bit first and no
// final XOR (the XMODEM variant): "123456789" gives 0x31C3. The report's bug identifier is this
// value of its type and call-stack text.
uint16_t Crc16(std::string_view bytes);

}  // namespace rudevudid::capture
