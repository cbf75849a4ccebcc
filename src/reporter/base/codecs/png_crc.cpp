#include "reporter/base/codecs/png_crc.h"

#include <array>

namespace rudevudid::capture {
namespace {

// Built on first use, as the image encoder has always done; a function-local static makes that
// safe when two threads ask at once.
const std::array<uint32_t, 256>& Table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> built{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            built[n] = c;
        }
        return built;
    }();
    return table;
}

}  // namespace

uint32_t PngCrc(uint32_t crc, std::string_view bytes) {
    const auto& table = Table();
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (char byte : bytes) {
        c = table[(c ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace rudevudid::capture
