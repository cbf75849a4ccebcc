// Arbitrary bytes: no crash, no read past the bytes given, never more than 15 bytes, and text
// for every instruction. The libFuzzer target in fuzz/ does the same with guided input.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "reporter/x86/dis_asm.h"

namespace rudevudid::delivery {
namespace {

TEST(DisasmRobustness, DecodesArbitraryBytes) {
    std::uint32_t state = 2024;
    std::vector<std::uint8_t> bytes(1 << 17);
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    for (CodeMode mode : {CodeMode::Bits64, CodeMode::Bits32}) {
        TDisAsm decoder(mode);
        for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
            // The last few bytes are copied to the end of their own block, so that reading
            // past them would leave the block.
            std::size_t available = std::min<std::size_t>(bytes.size() - offset, 16);
            auto exact = std::make_unique<std::uint8_t[]>(available);
            std::copy_n(bytes.begin() + offset, available, exact.get());
            TDisAsm::Instruction instruction = decoder.Decode(exact.get(), available, offset);
            ASSERT_GE(instruction.length, 1u);
            ASSERT_LE(instruction.length, available);
            ASSERT_LE(instruction.length, 15u);
            ASSERT_FALSE(instruction.text.empty());
        }
    }
}

}  // namespace
}  // namespace rudevudid::delivery
