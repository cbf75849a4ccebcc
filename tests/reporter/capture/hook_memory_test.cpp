// The import-thunk rule, protected-memory writes and virtual-method slots.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "reporter/base/code_memory.h"
#include "reporter/hooks/protected_memory.h"
#include "reporter/hooks/virtual_method_hook.h"
#include "reporter/x86/import_thunk.h"

namespace rudevudid::capture {

// Outside an anonymous namespace: there the compiler knows every class derived from Greeter
// and calls Greet directly, past the table.
class Greeter {
  public:
    virtual ~Greeter() = default;
    __attribute__((noinline)) virtual int Greet(int value) { return value + 1; }
};

// Hides from the compiler which class the object is, so calls go through the table.
Greeter* MakeGreeter() {
    static Greeter greeter;
    Greeter* hidden = &greeter;
    asm volatile("" : "+r"(hidden));
    return hidden;
}

namespace {

// One page holding an import jump and the slot that it jumps through.
class ThunkPage {
  public:
    ThunkPage() {
        page_ = static_cast<std::uint8_t*>(
            mmap(nullptr, PageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~ThunkPage() { munmap(page_, PageSize()); }

    // Writes `prefix`, then FF 25 with a displacement that leads to the slot at offset 64.
    const void* WriteJump(std::initializer_list<std::uint8_t> prefix, const void* target) {
        std::uint8_t* at = page_;
        for (std::uint8_t byte : prefix) {
            *at++ = byte;
        }
        at[0] = 0xFF;
        at[1] = 0x25;
        std::int32_t displacement = static_cast<std::int32_t>(page_ + 64 - (at + 6));
        std::memcpy(at + 2, &displacement, sizeof displacement);
        std::memcpy(page_ + 64, &target, sizeof target);
        return page_;
    }

    std::uint8_t* page_;
};

TEST(HookMemory, ImportThunkRule) {
    const void* target = reinterpret_cast<const void*>(0x123456789A);
    struct Case {
        const char* name;
        std::initializer_list<std::uint8_t> prefix;
    };
    const Case cases[] = {
        {"plain jump", {}},
        {"bnd jump", {0xF2}},
        {"endbr64 and bnd jump", {0xF3, 0x0F, 0x1E, 0xFA, 0xF2}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ThunkPage page;
        EXPECT_EQ(ResolveImportThunk(page.WriteJump(test.prefix, target)), target);
    }
    ThunkPage page;
    const void* other = page.WriteJump({0x90}, target);
    EXPECT_EQ(ResolveImportThunk(other), other) << "not a jump through a slot";
    EXPECT_EQ(ResolveImportThunk(nullptr), nullptr);
    // A jump whose slot cannot be read stands for itself.
    const void* jump = page.WriteJump({}, target);
    std::int32_t far = 0x7FFFFFF0;
    std::memcpy(page.page_ + 2, &far, sizeof far);
    EXPECT_EQ(ResolveImportThunk(jump), jump);
}

TEST(HookMemory, WritesIntoReadOnlyPagesAndKeepsTheirProtection) {
    std::size_t size = 2 * PageSize();
    auto* pages = static_cast<std::uint8_t*>(
        mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    mprotect(pages + PageSize(), PageSize(), PROT_READ);
    const char data[] = "across the page boundary";
    std::uint8_t* at = pages + PageSize() - 8;
    ASSERT_TRUE(WriteProtectedMemory(at, data, sizeof data));
    EXPECT_EQ(std::memcmp(at, data, sizeof data), 0);
    EXPECT_EQ(PageProtection(pages), kAccessRead | kAccessExecute);
    EXPECT_EQ(PageProtection(pages + PageSize()), kAccessRead);
    munmap(pages, size);
    EXPECT_FALSE(WriteProtectedMemory(pages, data, sizeof data)) << "unmapped memory";
}

using GreetMethod = int (*)(Greeter*, int);
GreetMethod previousGreet = nullptr;

int ReplacementGreet(Greeter* self, int value) {
    return previousGreet(self, value) * 100;
}

TEST(HookMemory, VirtualMethodSlot) {
    Greeter* greeter = MakeGreeter();
    const void* const* table = VirtualMethodTable(greeter);
    // Slots 0 and 1 hold the destructors; Greet comes next.
    constexpr std::size_t kGreetSlot = 2;
    THookedMethodsList list;
    const void* replacement = reinterpret_cast<const void*>(&ReplacementGreet);
    previousGreet = reinterpret_cast<GreetMethod>(list.Hook(table, kGreetSlot, replacement));
    ASSERT_NE(previousGreet, nullptr);
    EXPECT_EQ(greeter->Greet(1), 200);
    EXPECT_EQ(list.Hook(table, kGreetSlot, replacement),
              reinterpret_cast<const void*>(previousGreet))
        << "hooking again gives the method recorded the first time";
    EXPECT_TRUE(list.Unhook(table, kGreetSlot));
    EXPECT_EQ(greeter->Greet(1), 2);
    EXPECT_FALSE(list.Unhook(table, kGreetSlot));

    list.Hook(table, kGreetSlot, replacement);
    list.RestoreAll();
    EXPECT_EQ(greeter->Greet(1), 2);
}

}  // namespace
}  // namespace rudevudid::capture
