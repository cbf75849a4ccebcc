// What the decoder hands its callbacks, and what they may add to the text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reporter/x86/dis_asm.h"

namespace rudevudid::delivery {
namespace {

// Holds one line per callback call, in call order, so a test can compare both the calls and their
// order.
struct Seen {
    std::vector<std::string> calls;
};

// Turns the opaque userValue back into the Seen whose address MakeDecoder stored. It is valid only
// while that Seen lives.
Seen& SeenBy(std::uintptr_t userValue) {
    return *reinterpret_cast<Seen*>(userValue);
}

// Writes upper-case hex with no prefix or padding, for example 0xFE9 becomes "FE9". 24 chars fit
// the 16 digits of a 64-bit value and the terminator.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// Every callback records its arguments. All but memoryOperand also append a marker to the text, so
// a test sees both what the decoder passes and where appended text lands. memoryOperand records
// the bracket text it is given, which already holds the marker of valueSymbol.
TDisAsm MakeDecoder(Seen& seen) {
    TDisAsm decoder;
    decoder.userValue = reinterpret_cast<std::uintptr_t>(&seen);
    decoder.jumpTargetSymbol = [](std::uintptr_t user, std::uint64_t operand, std::uint64_t target,
                                  std::string& text) {
        SeenBy(user).calls.push_back("jump " + Hex(operand) + " " + Hex(target));
        text += " (label)";
    };
    decoder.callTargetSymbol = [](std::uintptr_t user, std::uint64_t operand, std::uint64_t target,
                                  std::string& text) {
        SeenBy(user).calls.push_back("call " + Hex(operand) + " " + Hex(target));
        text += " (routine)";
    };
    decoder.valueSymbol = [](std::uintptr_t user, std::uint64_t at, std::uint64_t value,
                             std::string& text) {
        SeenBy(user).calls.push_back("value " + Hex(at) + " " + Hex(value));
        text += " {data}";
    };
    decoder.memoryOperand = [](std::uintptr_t user, const MemoryOperand& operand, int size,
                               std::string& text) {
        SeenBy(user).calls.push_back(
            std::string("memory ") + (operand.base ? operand.base : "-") + " " +
            (operand.index ? operand.index : "-") + " " + std::to_string(operand.scale) + " " +
            std::to_string(operand.displacement) + " " + std::to_string(size) + " " + text);
    };
    decoder.operandComment = [](std::uintptr_t user, std::uint64_t at, int size, std::string& text,
                                bool isSigned) {
        SeenBy(user).calls.push_back("comment " + Hex(at) + " " + std::to_string(size) +
                                     (isSigned ? " signed" : " unsigned"));
        text += " ; note";
    };
    return decoder;
}

TEST(DisasmCallbacks, AreOfferedEachOperand) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
        std::vector<std::string> calls;
    };
    // Expected calls at address 0x1000, traced. The call's rel32 is -0x1C at 0x1001, and 0x1005 -
    // 0x1C = 0xFE9. The jz's 5 is at 0x1001, and 0x1002 + 5 = 0x1007. The RIP displacement 0x10 is
    // at 0x1003, and 0x1007 + 0x10 = 0x1017. The immediate of add is a signed byte at 0x1002, and
    // that of mov is an unsigned dword at 0x1001.
    const Case cases[] = {
        {{0xE8, 0xE4, 0xFF, 0xFF, 0xFF}, "call    -$0000001C (routine)", {"call 1001 FE9"}},
        {{0x74, 0x05}, "jz      +$05 (label)", {"jump 1001 1007"}},
        {{0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00},
         "mov     rax, [rip+$00000010 {data}]",
         {"value 1003 1017", "memory rip - 1 16 8 [rip+$00000010 {data}]"}},
        {{0x8B, 0x44, 0x98, 0x04},
         "mov     eax, [rax+rbx*4+$04]",
         {"memory rax rbx 4 4 4 [rax+rbx*4+$04]"}},
        {{0x83, 0xC4, 0xF8}, "add     esp, -$08 ; note", {"comment 1002 1 signed"}},
        {{0xB8, 0x01, 0x00, 0x00, 0x00},
         "mov     eax, $00000001 ; note",
         {"comment 1001 4 unsigned"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Seen seen;
        // Each case gets a fresh Seen so that calls from one case never leak into the next. The
        // default decoder reads 48 8B as a 64-bit mov rax.
        TDisAsm decoder = MakeDecoder(seen);
        TDisAsm::Instruction instruction =
            decoder.Decode(test.bytes.data(), test.bytes.size(), 0x1000);
        EXPECT_EQ(instruction.text, test.text);
        // The comparison covers order too, so valueSymbol must run before memoryOperand for the
        // RIP case.
        EXPECT_EQ(seen.calls, test.calls);
    }
}

TEST(DisasmCallbacks, TextDoesNotDependOnTheAddressWithoutThem) {
    const std::uint8_t call[] = {0xE8, 0xE4, 0xFF, 0xFF, 0xFF};
    // Without callbacks a relative operand is written as its signed displacement and not its
    // target. The same bytes therefore read alike at any address.
    TDisAsm decoder(CodeMode::Bits32);
    EXPECT_EQ(decoder.Decode(call, sizeof call, 0x401000).text, "call    -$0000001C");
    EXPECT_EQ(decoder.Decode(call, sizeof call, 0x12345678).text, "call    -$0000001C");
}

// Symbol texts may hold the characters that the templates use as markers.
TEST(DisasmCallbacks, SymbolTextIsKeptAsItIs) {
    TDisAsm decoder;
    decoder.callTargetSymbol = [](std::uintptr_t, std::uint64_t, std::uint64_t, std::string& text) {
        // The appended text holds '%', '@', '#', '{' and '|', which must come through
        // uninterpreted.
        text += " operator%s@e#Eb {a|b}";
    };
    const std::uint8_t call[] = {0xE8, 0x00, 0x00, 0x00, 0x00};
    // A zero rel32 is written with a plus sign as +$00000000.
    EXPECT_EQ(decoder.Decode(call, sizeof call, 0).text,
              "call    +$00000000 operator%s@e#Eb {a|b}");
}

}  // namespace
}  // namespace rudevudid::delivery
