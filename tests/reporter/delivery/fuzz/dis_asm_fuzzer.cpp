// libFuzzer target for the instruction decoder: no crash, no read past the bytes given (build
// with AddressSanitizer), a length of 1 to 15 within the input, and text for every instruction.
//
//   bash scripts/fuzz.sh dis_asm_fuzzer 600

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "reporter/x86/dis_asm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the mode; the rest is code, copied so that its end is the end of a
    // heap block.
    auto mode = (data[0] & 1) ? rudevudid::delivery::CodeMode::Bits32
                              : rudevudid::delivery::CodeMode::Bits64;
    std::size_t length = size - 1;
    auto code = std::make_unique<std::uint8_t[]>(length);
    std::memcpy(code.get(), data + 1, length);
    rudevudid::delivery::TDisAsm decoder(mode);
    std::size_t offset = 0;
    while (offset < length) {
        auto instruction = decoder.Decode(code.get() + offset, length - offset, offset);
        if (instruction.length == 0 || instruction.length > 15 ||
            instruction.length > length - offset || instruction.text.empty()) {
            std::abort();
        }
        offset += instruction.length;
    }
    return 0;
}
