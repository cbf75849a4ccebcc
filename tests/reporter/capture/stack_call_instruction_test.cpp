/*
 * Tests MatchCallBefore, which decides whether the bytes ending at a candidate return address form
 * an x86-64 call instruction. It reads through a ReadableMemory whose every answer is fixed. Match
 * pads each encoding with 0x90 bytes in front so that eight bytes always precede kValue. Each case
 * then expects the call to begin at kValue minus the encoding's length, or expects no match.
 */
#include "reporter/capture/stack/call_instruction.h"

#include <gtest/gtest.h>

#include <vector>

namespace rudevudid::capture {
namespace {

// Memory that answers every test with the same verdict.
class UniformMemory final : public ReadableMemory {
  public:
    // One flag answers both IsReadable and Read, so a test makes all memory readable or none of
    // it.
    explicit UniformMemory(bool readable) : readable_(readable) {}
    bool IsReadable(std::uintptr_t, std::size_t) override { return readable_; }
    bool Read(std::uintptr_t, void*, std::size_t) override { return readable_; }

  private:
    bool readable_;
};

// This is the return address the tested bytes end at; every expected instruction address and
// target is computed from it.
constexpr std::uintptr_t kValue = 0x400000;

// A two-byte tail gets six 0x90 bytes in front; a tail of eight bytes or more gets no padding.
std::optional<CallSite> Match(std::vector<std::uint8_t> tail, bool readable = true) {
    // Padding in front so that eight bytes are always there.
    std::vector<std::uint8_t> before(8 - std::min<std::size_t>(tail.size(), 8), 0x90);
    before.insert(before.end(), tail.begin(), tail.end());
    UniformMemory memory(readable);
    return MatchCallBefore(kValue, before.data(), before.size(), memory);
}

TEST(CallInstructionTest, RecognisesTheX8664CallEncodings) {
    struct Case {
        const char* form;
        std::vector<std::uint8_t> tail;  // the bytes right before the value
        int length;                      // of the call; 0: no call
    };
    // The zero-length cases are forms left incomplete by the padding byte in front of them (a
    // missing SIB byte or displacement), plus a jmp, a mov and a push, none of which is a call.
    const Case cases[] = {
        {"call rel32", {0xE8, 0x10, 0x00, 0x00, 0x00}, 5},
        {"call rax", {0xFF, 0xD0}, 2},
        {"call rdi", {0xFF, 0xD7}, 2},
        {"call r8", {0x41, 0xFF, 0xD0}, 3},
        {"call [rax]", {0xFF, 0x10}, 2},
        {"call [rdi]", {0xFF, 0x17}, 2},
        {"call [r11]", {0x41, 0xFF, 0x13}, 3},
        {"call [rsp] needs its SIB", {0x90, 0xFF, 0x14}, 0},
        {"call [rip] needs its displacement", {0x90, 0xFF, 0x15}, 0},
        {"call [rax+8]", {0xFF, 0x50, 0x08}, 3},
        {"call [rbp+8]", {0xFF, 0x55, 0x08}, 3},
        {"call [r9+8]", {0x41, 0xFF, 0x51, 0x08}, 4},
        {"call [rax+disp32]", {0xFF, 0x90, 1, 2, 3, 4}, 6},
        {"call [r15+disp32]", {0x41, 0xFF, 0x97, 1, 2, 3, 4}, 7},
        {"call [rsp]", {0xFF, 0x14, 0x24}, 3},
        {"call [r12]", {0x41, 0xFF, 0x14, 0x24}, 4},
        {"call [rsp+8]", {0xFF, 0x54, 0x24, 0x08}, 4},
        {"call [r12+8]", {0x41, 0xFF, 0x54, 0x24, 0x08}, 5},
        {"call [rsp+disp32]", {0xFF, 0x94, 0x24, 1, 2, 3, 4}, 7},
        {"call [r12+disp32]", {0x41, 0xFF, 0x94, 0x24, 1, 2, 3, 4}, 8},
        {"call [rip+disp32]", {0xFF, 0x15, 0x00, 0x10, 0x00, 0x00}, 6},
        {"addr32 call rel32", {0x67, 0xE8, 0x10, 0x00, 0x00, 0x00}, 6},
        {"call [rsp+8] with another SIB", {0xFF, 0x54, 0x25, 0x08}, 0},
        {"jmp rax", {0xFF, 0xE0}, 0},
        {"mov", {0x48, 0x89, 0xE5}, 0},
        {"push", {0x55}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const std::optional<CallSite> call = Match(c.tail);
        if (c.length == 0) {
            EXPECT_FALSE(call);
            continue;
        }
        ASSERT_TRUE(call);
        EXPECT_EQ(call->instruction, kValue - c.length);
    }
}

TEST(CallInstructionTest, DirectCallsGiveTheirTarget) {
    // The rel32 displacement 0xFFFFFFF0 is -16 and counts from the end of the instruction, which
    // is kValue, so the target is kValue - 0x10.
    const std::optional<CallSite> call = Match({0xE8, 0xF0, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(call);
    ASSERT_TRUE(call->directTarget);
    EXPECT_EQ(*call->directTarget, kValue - 0x10);
}

TEST(CallInstructionTest, UnreadableTargetsAndSlotsMakeNoReturnAddress) {
    // Without readable memory, a direct call's target and the memory slot a rip-relative call
    // reads both fail the check, while a call through a register reads nothing.
    EXPECT_FALSE(Match({0xE8, 0x10, 0x00, 0x00, 0x00}, false));
    EXPECT_FALSE(Match({0xFF, 0x15, 0x00, 0x10, 0x00, 0x00}, false));
    EXPECT_TRUE(Match({0xFF, 0xD0}, false)) << "register calls need no memory";
}

// Without padding only seven bytes exist, so an eight-byte form such as the r12 plus disp32 call
// could not be matched here.
TEST(CallInstructionTest, SevenBytesAreEnoughForAllButTheLongestForm) {
    UniformMemory memory(true);
    const std::uint8_t seven[] = {0xFF, 0x94, 0x24, 1, 2, 3, 4};
    auto call = MatchCallBefore(kValue, seven, 7, memory);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->instruction, kValue - 7);
}

}  // namespace
}  // namespace rudevudid::capture
