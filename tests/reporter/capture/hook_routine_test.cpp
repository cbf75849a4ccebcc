// Routine hooking on real code of this program: routines written in assembly so that their
// first instructions are exactly the forms that a trampoline has to relocate.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "reporter/hooks/hook_errors.h"
#include "reporter/hooks/hooks.h"
#include "reporter/hooks/routine_hook.h"
#include "reporter/hooks/trampoline_builder.h"

// clang-format off
asm(R"(
    .text
    .p2align 4
    # Begins with a short conditional jump out of the moved bytes (jrcxz reads the 4th argument).
    .globl hook_fixture_jump_first
    .type hook_fixture_jump_first, @function
hook_fixture_jump_first:
    jrcxz 1f
    mov %edi, %eax
    add %esi, %eax
    ret
1:  mov $-1, %eax
    ret
    .size hook_fixture_jump_first, .-hook_fixture_jump_first

    .p2align 4
    # A short conditional jump among the moved instructions.
    .globl hook_fixture_short_branch
    .type hook_fixture_short_branch, @function
hook_fixture_short_branch:
    test %edi, %edi
    jz 1f
    lea 100(%rdi), %eax
    ret
1:  mov $-1, %eax
    ret
    .size hook_fixture_short_branch, .-hook_fixture_short_branch

    .p2align 4
    # Begins with a RIP-relative load.
    .globl hook_fixture_rip_load
    .type hook_fixture_rip_load, @function
hook_fixture_rip_load:
    mov hook_fixture_value(%rip), %eax
    add %edi, %eax
    ret
    .size hook_fixture_rip_load, .-hook_fixture_rip_load

    .p2align 4
    # Begins with a relative call.
    .globl hook_fixture_call_first
    .type hook_fixture_call_first, @function
hook_fixture_call_first:
    call hook_fixture_five
    add %edi, %eax
    ret
    .size hook_fixture_call_first, .-hook_fixture_call_first
hook_fixture_five:
    mov $5, %eax
    ret

    .p2align 4
    # A 2-byte and a 4-byte instruction.
    .globl hook_fixture_two_and_four
    .type hook_fixture_two_and_four, @function
hook_fixture_two_and_four:
    mov %edi, %eax
    add $16, %rax
    ret
    .size hook_fixture_two_and_four, .-hook_fixture_two_and_four

    .p2align 4
    # Returns before 5 bytes: a jump written over it would reach into the next routine.
    .globl hook_fixture_tiny
    .type hook_fixture_tiny, @function
hook_fixture_tiny:
    xor %eax, %eax
    ret
    .size hook_fixture_tiny, .-hook_fixture_tiny
    .globl hook_fixture_after_tiny
hook_fixture_after_tiny:
    mov $7, %eax
    ret

    .data
    .p2align 2
hook_fixture_value:
    .long 1000
    .text
)");
// clang-format on

extern "C" {
// Each signature matches the registers its assembly routine reads; for example, count arrives in
// rcx, which jrcxz tests.
int hook_fixture_jump_first(int a, int b, int unused, long count);
int hook_fixture_short_branch(int value);
int hook_fixture_rip_load(int value);
int hook_fixture_call_first(int value);
int hook_fixture_two_and_four(int value);
int hook_fixture_tiny();
int hook_fixture_after_tiny();
}

namespace rudevudid::capture {
namespace {

// This is negative and differs from every result the fixtures give for the arguments used (-1,
// 105, 1007, 8, 17, 5), so a call that still reaches the unhooked code shows up.
constexpr int kReplaced = -4242;

int ReplacementWithOneArgument(int) {
    return kReplaced;
}

// This has the same four-argument shape as hook_fixture_jump_first, so the registers line up when
// the hooked routine jumps here.
int ReplacementWithFourArguments(int, int, int, long) {
    return kReplaced;
}

class HookRoutineTest : public ::testing::Test {
  protected:
    // Every test is undone here, so a failed assertion does not leave a fixture rewritten for the
    // next test.
    void TearDown() override { RestoreAllHooks(); }
};

template <typename Function>
const void* Address(Function* function) {
    return reinterpret_cast<const void*>(function);
}

template <typename Function>
Function* AsFunction(const void* address) {
    // HookRoutine hands the trampoline back as const void*, so constness has to be dropped to get
    // something callable.
    return reinterpret_cast<Function*>(const_cast<void*>(address));
}

TEST_F(HookRoutineTest, TrampolineBehavesAsTheRoutineDid) {
    using OneArgument = int(int);
    struct Case {
        const char* name;
        OneArgument* routine;
        int argument;
        int expected;
    };
    // Traced through the assembly: short_branch(0) takes jz and gives -1, short_branch(5) gives
    // 5+100=105, rip_load(7) gives 1000+7=1007, call_first(3) gives 5+3=8, and two_and_four(1)
    // gives 1+16=17.
    const Case cases[] = {
        {"short branch taken", hook_fixture_short_branch, 0, -1},
        {"short branch not taken", hook_fixture_short_branch, 5, 105},
        {"RIP-relative load", hook_fixture_rip_load, 7, 1007},
        {"relative call", hook_fixture_call_first, 3, 8},
        {"2-byte and 4-byte instruction", hook_fixture_two_and_four, 1, 17},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const void* trampoline =
            HookRoutine(Address(test.routine), Address(&ReplacementWithOneArgument), test.name);
        // Once hooked, the routine's own entry runs the replacement.
        EXPECT_EQ(test.routine(test.argument), kReplaced);
        // The trampoline runs the relocated first instructions and then continues in the routine,
        // so it must give the unhooked result for every relocated form.
        EXPECT_EQ(AsFunction<OneArgument>(trampoline)(test.argument), test.expected);
    }
    // Restoring writes the saved bytes back, and the loop below checks that each routine answers
    // for itself again.
    RestoreAllHooks();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.routine(test.argument), test.expected);
    }
}

TEST_F(HookRoutineTest, RoutineBeginningWithShortConditionalJump) {
    using Function = int(int, int, int, long);
    const void* trampoline = HookRoutine(Address(hook_fixture_jump_first),
                                         Address(&ReplacementWithFourArguments), "jump first");
    // With count 1, jrcxz falls through to 2+3=5; with count 0 it jumps to the -1 path, a target
    // outside the moved bytes that the trampoline has to reach.
    EXPECT_EQ(hook_fixture_jump_first(2, 3, 0, 1), kReplaced);
    EXPECT_EQ(AsFunction<Function>(trampoline)(2, 3, 0, 1), 5);
    EXPECT_EQ(AsFunction<Function>(trampoline)(2, 3, 0, 0), -1);
}

TEST_F(HookRoutineTest, HookingTwiceGivesTheSameTrampoline) {
    const void* first = HookRoutine(Address(hook_fixture_rip_load),
                                    Address(&ReplacementWithOneArgument), "rip load");
    const void* second = HookRoutine(Address(hook_fixture_rip_load),
                                     Address(&ReplacementWithOneArgument), "rip load");
    // The second call finds the existing hook and returns its trampoline instead of relocating the
    // jump it wrote.
    EXPECT_EQ(first, second);
    RestoreAllHooks();
    // One restore undoes both calls: the routine gives 1000+1=1001.
    EXPECT_EQ(hook_fixture_rip_load(1), 1001);
}

TEST_F(HookRoutineTest, MovesWholeInstructions) {
    auto plan =
        PlanTrampoline(reinterpret_cast<const std::uint8_t*>(&hook_fixture_two_and_four), 32);
    ASSERT_TRUE(plan);
    // mov %edi,%eax is 2 bytes and add $16,%rax is 4, so 6 is the first instruction boundary that
    // covers a 5-byte jump; 6 moved plus a 5-byte jump back gives 11.
    EXPECT_EQ(plan->movedBytes, 6u);
    EXPECT_EQ(plan->trampolineSize, 11u);
    plan = PlanTrampoline(reinterpret_cast<const std::uint8_t*>(&hook_fixture_jump_first), 32);
    ASSERT_TRUE(plan);
    // jrcxz, mov and add are 2 bytes each; 6 moved, 5 for the jump back and 5 for the jump that
    // carries the short branch out give 16.
    EXPECT_EQ(plan->movedBytes, 6u);
    EXPECT_EQ(plan->trampolineSize, 16u) << "one added jump for the short branch";
}

// A replacement in this program for a routine of the C library lies beyond a 5-byte jump's
// reach on a 64-bit system: the jump goes through a relay next to the trampoline.
int ReplacementParentProcessId() {
    return kReplaced;
}

TEST_F(HookRoutineTest, ReachesAReplacementFarAway) {
    using Function = pid_t();
    // The real parent id is read before hooking so the trampoline's answer can be compared with
    // it.
    pid_t parent = getppid();
    const void* trampoline =
        HookRoutine(Address(&getppid), Address(&ReplacementParentProcessId), "getppid");
    EXPECT_EQ(getppid(), kReplaced);
    EXPECT_EQ(AsFunction<Function>(trampoline)(), parent);
    RestoreAllHooks();
    EXPECT_EQ(getppid(), parent);
}

TEST_F(HookRoutineTest, RefusesWhatCannotBeHooked) {
    // The first 8 bytes are saved so the comparison below proves that a refused hook wrote
    // nothing.
    std::uint8_t before[8];
    std::memcpy(before, reinterpret_cast<const void*>(&hook_fixture_tiny), sizeof before);
    try {
        // xor %eax,%eax (2 bytes) and ret (1 byte) end the routine after 3 bytes, so a 5-byte jump
        // would overwrite the start of hook_fixture_after_tiny.
        HookRoutine(Address(hook_fixture_tiny), Address(&ReplacementWithOneArgument), "tiny");
        FAIL() << "a routine that returns within 4 bytes was hooked";
    } catch (const EHookingError& error) {
        EXPECT_STREQ(error.what(), "Cannot hook the procedure \"tiny\".");
    }
    EXPECT_EQ(std::memcmp(before, reinterpret_cast<const void*>(&hook_fixture_tiny), sizeof before),
              0);
    // The routine placed right after still returns 7.
    EXPECT_EQ(hook_fixture_after_tiny(), 7);

    // Code that cannot be read (nor made writable without changing what it is).
    void* sealed = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(sealed, MAP_FAILED);
    // A PROT_NONE page cannot be read to decode its first instructions, so the hook is refused
    // with EHookingError.
    EXPECT_THROW(HookRoutine(sealed, Address(&ReplacementWithOneArgument), "sealed"),
                 EHookingError);
    munmap(sealed, 4096);

    try {
        // A null routine raises EProcNull, whose message carries the name given.
        HookRoutine(nullptr, Address(&ReplacementWithOneArgument), "missing");
        FAIL() << "a null routine was hooked";
    } catch (const EProcNull& error) {
        EXPECT_STREQ(error.what(), "Cannot hook a null procedure (\"missing\").");
    }
}

}  // namespace
}  // namespace rudevudid::capture
