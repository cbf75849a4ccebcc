// The instruction-length decoder on the forms that hooking and stack tracing depend on and on
// bad input; the bulk of the opcode tables is checked against objdump in its own test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reporter/x86/instruction_length.h"

namespace rudevudid::capture {
namespace {

std::vector<std::uint8_t> Bytes(const char* hex) {
    std::vector<std::uint8_t> bytes;
    std::string text(hex);
    for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

struct LengthCase {
    const char* bytes;
    CodeMode mode;
    int length;
    bool valid;
    RelativeBranch branch;
    int branchSize;
    bool ripRelative;
};

constexpr auto k64 = CodeMode::Bits64;
constexpr auto k32 = CodeMode::Bits32;
constexpr auto kNone = RelativeBranch::None;
constexpr auto kJump = RelativeBranch::Jump;
constexpr auto kConditional = RelativeBranch::ConditionalJump;
constexpr auto kCall = RelativeBranch::Call;

constexpr LengthCase kCases[] = {
    {"e8 e4 ff ff ff", k32, 5, true, kCall, 4, false},
    {"e8 e4 ff ff ff", k64, 5, true, kCall, 4, false},
    {"66 e8 e4 ff", k32, 4, true, kCall, 2, false},
    {"66 66 48 e8 00 00 00 00", k64, 8, true, kCall, 4, false},  // REX.W outweighs 66
    {"eb 05", k64, 2, true, kJump, 1, false},
    {"74 05", k64, 2, true, kConditional, 1, false},
    {"e3 05", k64, 2, true, kConditional, 1, false},
    {"0f 84 00 01 00 00", k32, 6, true, kConditional, 4, false},
    {"e9 00 00 00 00", k64, 5, true, kJump, 4, false},
    {"c7 f8 10 00 00 00", k64, 6, true, kConditional, 4, false},  // xbegin
    {"8b 05 10 00 00 00", k64, 6, true, kNone, 0, true},
    {"8b 05 10 00 00 00", k32, 6, true, kNone, 0, false},  // absolute in 32-bit mode
    {"ff 25 10 00 00 00", k64, 6, true, kNone, 0, true},
    {"f3 0f 1e fa", k64, 4, true, kNone, 0, false},  // endbr64
    {"48 b8 01 02 03 04 05 06 07 08", k64, 10, true, kNone, 0, false},
    {"b8 01 02 03 04", k32, 5, true, kNone, 0, false},
    {"a1 01 02 03 04 05 06 07 08", k64, 9, true, kNone, 0, false},
    {"67 a1 01 02", k32, 4, true, kNone, 0, false},
    {"8b 45 f8", k32, 3, true, kNone, 0, false},
    {"67 8b 46 f8", k32, 4, true, kNone, 0, false},  // 16-bit addressing [bp-8]
    {"f6 c1 01", k64, 3, true, kNone, 0, false},
    {"f7 c1 01 00 00 00", k64, 6, true, kNone, 0, false},
    {"f7 d1", k64, 2, true, kNone, 0, false},
    {"c8 10 00 01", k32, 4, true, kNone, 0, false},
    {"0f 20 c0", k64, 3, true, kNone, 0, false},
    {"c5 f9 6f 05 00 00 00 00", k64, 8, true, kNone, 0, true},
    {"c4 e3 79 0f c1 08", k64, 6, true, kNone, 0, false},
    {"62 f1 fe 48 6f 44 24 01", k64, 8, true, kNone, 0, false},
    {"c5 f8 77", k64, 3, true, kNone, 0, false},  // vzeroupper
    {"c4 00", k32, 2, true, kNone, 0, false},     // les with a memory operand
    // Undefined opcodes: prefixes and opcode bytes only.
    {"0f 0b", k64, 2, true, kNone, 0, false},
    {"d6", k32, 1, false, kNone, 0, false},
    {"06", k64, 1, false, kNone, 0, false},
    {"06", k32, 1, true, kNone, 0, false},
    {"0f 04", k64, 2, false, kNone, 0, false},
    // Cut off by the end of the bytes given: everything that is there, never more.
    {"e8 00 00", k64, 3, false, kNone, 0, false},
    {"8b", k64, 1, false, kNone, 0, false},
    {"66", k64, 1, false, kNone, 0, false},
    {"c4 e3 79", k64, 3, false, kNone, 0, false},
    // Prefixes beyond the processor's limit of 15 bytes.
    {"66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 90", k64, 15, false, kNone, 0, false},
    {"66 66 66 66 66 66 66 66 66 66 66 66 66 66 90", k64, 15, true, kNone, 0, false},
};

TEST(HookLength, MeasuresInstructions) {
    for (const LengthCase& test : kCases) {
        SCOPED_TRACE(std::string(test.bytes) + (test.mode == k64 ? " (64-bit)" : " (32-bit)"));
        std::vector<std::uint8_t> bytes = Bytes(test.bytes);
        // A copy of exactly that many bytes, so that a read past the end shows under sanitizers.
        auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        InstructionShape shape = MeasureInstruction(exact.get(), bytes.size(), test.mode);
        EXPECT_EQ(shape.length, test.length);
        EXPECT_EQ(shape.valid, test.valid);
        EXPECT_EQ(shape.branch, test.branch);
        if (test.branch != kNone) {
            EXPECT_EQ(shape.immediateSize, test.branchSize);
        }
        EXPECT_EQ(shape.ripRelative, test.ripRelative);
    }
}

TEST(HookLength, NothingToRead) {
    std::uint8_t byte = 0x90;
    EXPECT_EQ(MeasureInstruction(&byte, 0, k64).length, 0);
}

}  // namespace
}  // namespace rudevudid::capture
