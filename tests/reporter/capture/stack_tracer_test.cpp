/*
 * Tests TraceStack on a stack made of a vector of words and on code written into a mapped page.
 * FakeResolver marks entries inside that page with the kind it is asked for and all others with
 * kKindNothing. Call writes a direct call and returns its return address, which a test stores in a
 * stack slot. Trace points the request at the vector, refreshes the memory regions, clears the
 * list and returns the traced addresses in order.
 */
#include "reporter/capture/stack/stack_tracer.h"

#include "reporter/capture/stack/module_registry.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

namespace rudevudid::capture {
namespace {

// Entries of kind 4 inside the test's code pages, kind 0 elsewhere; all of one module.
class FakeResolver final : public AddressResolver {
  public:
    // The range is half-open: low is inside it, high is not.
    FakeResolver(std::uintptr_t low, std::uintptr_t high) : low_(low), high_(high) {}

    void Resolve(std::uintptr_t address, std::uint32_t threadId, StackEntry& entry, bool first,
                 bool running) override {
        Fill(address, threadId, entry, first, running, kKindLine);
    }
    void DescribeModule(std::uintptr_t address, std::uint32_t threadId, StackEntry& entry,
                        bool first, bool running) override {
        Fill(address, threadId, entry, first, running, kKindModule);
    }

  private:
    void Fill(std::uintptr_t address, std::uint32_t threadId, StackEntry& entry, bool first,
              bool running, std::uint8_t kind) {
        // The entry is reset first, so nothing from an earlier resolve survives in the reused
        // entry.
        entry = StackEntry{};
        entry.address = address;
        entry.threadId = threadId;
        entry.first = first;
        entry.running = running;
        const bool inside = address >= low_ && address < high_;
        entry.kind = inside ? kind : std::uint8_t{kKindNothing};
        entry.module = inside ? &module_ : nullptr;
    }

    std::uintptr_t low_;
    std::uintptr_t high_;
    TRurudoModuleInfo module_;
};

// Two pages for "code": the first holds calls and routines, the second is unmapped again, so
// that targets in it cannot be read.
class StackTracerTest : public testing::Test {
  protected:
    void SetUp() override {
        // The page size comes from sysconf, so the second page starts exactly where the first one
        // ends.
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* area =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(area, MAP_FAILED);
        code_ = static_cast<std::uint8_t*>(area);
        // Filling with 0x90 means that bytes in front of any address not written by Call never
        // form a call.
        std::memset(code_, 0x90, 2 * page_);
        // Only the second page is unmapped. Refreshing afterwards lets the tracer's view of memory
        // treat it as unreadable.
        ASSERT_EQ(munmap(code_ + page_, page_), 0);
        memory_.Refresh();
        // Sixty-four zero slots hold no return address until a test writes some.
        stack_.assign(64, 0);
    }
    // Only the first page is unmapped here, because the second one was already unmapped in SetUp.
    void TearDown() override { munmap(code_, page_); }

    std::uintptr_t At(std::size_t offset) const {
        return reinterpret_cast<std::uintptr_t>(code_) + offset;
    }

    // Writes a direct call at `offset` to `target`; gives its return address.
    std::uintptr_t Call(std::size_t offset, std::uintptr_t target) {
        code_[offset] = 0xE8;
        // For example, Call(0x10, At(0x800)) stores 0x800 - 0x15 = 0x7EB, counted from the end of
        // the five-byte instruction.
        const auto displacement = static_cast<std::int32_t>(target - At(offset + 5));
        std::memcpy(code_ + offset + 1, &displacement, 4);
        return At(offset + 5);
    }

    // Traces the test's stack; `refresh` false keeps the regions read before (memory that
    // changes during a trace).
    std::vector<std::uintptr_t> Trace(TraceRequest request = {}, bool refresh = true) {
        request.stackPosition = reinterpret_cast<std::uintptr_t>(stack_.data());
        // stackTop lies just past the last slot, so the whole vector is scanned.
        request.stackTop = request.stackPosition + stack_.size() * sizeof(std::uintptr_t);
        // Only the first page counts as code for the resolver.
        FakeResolver resolver(At(0), At(page_));
        if (refresh) {
            memory_.Refresh();  // as before every trace: the stack may be new
        }
        list_.Clear();
        TraceStack(list_, request, memory_, resolver);
        std::vector<std::uintptr_t> addresses;
        for (std::size_t i = 0; i < list_.size(); ++i) {
            addresses.push_back(list_[i].address);
        }
        return addresses;
    }

    std::size_t page_ = 0;
    std::uint8_t* code_ = nullptr;
    ProcessMemory memory_;
    std::vector<std::uintptr_t> stack_;
    TRurudoStackList list_;
};

TEST_F(StackTracerTest, ASlotBehindADirectCallGivesTheCallInstruction) {
    // The slot holds At(0x15), and the trace reports the call instruction at At(0x10).
    stack_[5] = Call(0x10, At(0x800));
    // The bytes in front of 0x800 are 0x90, so this pointer into code is dropped.
    stack_[6] = At(0x800);  // a pointer to code, but not behind a call
    EXPECT_EQ(Trace(), std::vector<std::uintptr_t>{At(0x10)});
    EXPECT_EQ(list_[0].kind, kKindLine);
    // No exception address was given, so the first entry is not marked first.
    EXPECT_FALSE(list_[0].first);
}

TEST_F(StackTracerTest, ADirectCallToUnreadableMemoryGivesNoEntry) {
    // A target in the unmapped page makes the call fail the check, so the slot yields nothing.
    stack_[5] = Call(0x10, At(page_ + 0x10));
    EXPECT_TRUE(Trace().empty());
}

TEST_F(StackTracerTest, OnlyTheFirst102400BytesAreScanned) {
    stack_.assign(1024 * 1024 / sizeof(std::uintptr_t), 0);
    // This index is the last slot inside kStackScanLimit; the next slot lies just beyond the limit
    // and must be ignored.
    const std::size_t lastScanned = kStackScanLimit / sizeof(std::uintptr_t) - 1;
    stack_[lastScanned] = Call(0x10, At(0x800));
    stack_[lastScanned + 1] = Call(0x20, At(0x800));
    EXPECT_EQ(Trace(), std::vector<std::uintptr_t>{At(0x10)});
}

TEST_F(StackTracerTest, StaleDuplicatesTurnKindZero) {
    const std::uintptr_t a = Call(0x10, At(0x800));
    const std::uintptr_t b = Call(0x20, At(0x800));
    const std::uintptr_t c = Call(0x30, At(0x800));
    struct Case {
        const char* name;
        std::vector<std::uintptr_t> slots;
        std::vector<std::uint8_t> kinds;
    };
    // An entry becomes kind 0 when the same return address appears again within the next two
    // entries. With two other calls in between, every copy is kept.
    const Case cases[] = {
        {"same call twice", {a, a}, {0, 4}},
        {"one call between", {a, b, a}, {0, 4, 4}},
        {"two calls between", {a, b, c, a}, {4, 4, 4, 4}},
        {"three copies", {a, a, a}, {0, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack_.assign(64, 0);
        std::copy(c.slots.begin(), c.slots.end(), stack_.begin() + 2);
        ASSERT_EQ(Trace().size(), c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(list_[i].kind, c.kinds[i]) << "entry " << i;
        }
    }
}

TEST_F(StackTracerTest, MaximumAndSkipCountsChooseTheKeptEntries) {
    std::vector<std::uintptr_t> calls;
    for (std::size_t i = 0; i < 15; ++i) {
        calls.push_back(At(0x10 + 8 * i));
        stack_[i] = Call(0x10 + 8 * i, At(0x800));
    }
    TraceRequest request;
    request.maximumCount = 10;
    request.skipCount = 2;
    // Skipping two of the 15 entries and keeping ten gives calls two through eleven.
    EXPECT_EQ(Trace(request), std::vector<std::uintptr_t>(calls.begin() + 2, calls.begin() + 12));
    request.skipCount = -1;
    EXPECT_EQ(Trace(request), calls) << "no skipping means no maximum either";
}

TEST_F(StackTracerTest, TheExceptionAddressComesFirstAndKindsFilter) {
    stack_[1] = Call(0x10, At(0x800));
    TraceRequest request;
    // The exception address lies in the unmapped page, so it still comes first, marked first and
    // of kind 0.
    request.exceptionAddress = At(page_ + 8);  // unloaded area: kind 0
    request.threadId = 77;
    EXPECT_EQ(Trace(request), (std::vector<std::uintptr_t>{At(page_ + 8), At(0x10)}));
    EXPECT_TRUE(list_[0].first);
    EXPECT_EQ(list_[0].kind, kKindNothing);
    EXPECT_EQ(list_[1].threadId, 77u);
    EXPECT_TRUE(list_[1].running);
    // Clearing the lowest bit of the kinds mask drops the kind-0 entry and leaves the call.
    request.kinds = kAllKinds & ~1;
    EXPECT_EQ(Trace(request), std::vector<std::uintptr_t>{At(0x10)});
}

TEST_F(StackTracerTest, WithoutResolvingEntriesNameTheirModuleOnly) {
    stack_[1] = Call(0x10, At(0x800));
    TraceRequest request;
    // With resolve off, the tracer asks DescribeModule, so the entry gets kKindModule.
    request.resolve = false;
    request.running = false;
    Trace(request);
    ASSERT_EQ(list_.size(), 1u);
    EXPECT_EQ(list_[0].kind, kKindModule);
    EXPECT_FALSE(list_[0].running);
}

TEST_F(StackTracerTest, FollowedCallTargetsComeBeforeTheCall) {
    code_[0x800] = 0x55;  // a routine
    code_[0x900] = 0xE8;  // a routine that begins with a call
    // An import thunk: jmp [rip+disp32] to a slot that holds the routine's address.
    const std::uint8_t thunk[] = {0xFF, 0x25, 0xAA, 0x00, 0x00, 0x00};  // slot at 0xA00
    std::memcpy(code_ + 0x950, thunk, sizeof thunk);
    const std::uintptr_t routine = At(0x800);
    std::memcpy(code_ + 0xA00, &routine, sizeof routine);
    stack_[1] = Call(0x10, At(0x800));
    stack_[2] = Call(0x20, At(0x900));
    stack_[3] = Call(0x30, At(0x950));
    TraceRequest request;
    request.followCallTargets = true;
    // The routine at 0x800 comes before its call, and again before the thunk's call through the
    // slot, while the call to 0x900, whose target begins with a call, adds no entry.
    EXPECT_EQ(Trace(request),
              (std::vector<std::uintptr_t>{At(0x800), At(0x10), At(0x20), At(0x800), At(0x30)}));
}

TEST_F(StackTracerTest, RandomValuesAndVanishedMemoryDoNotCrash) {
    // A fixed seed makes every run see the same slots.
    std::mt19937_64 random(3);
    stack_.assign(kStackScanLimit / sizeof(std::uintptr_t), 0);
    for (std::uintptr_t& slot : stack_) {
        switch (random() % 4) {
            case 0:
                slot = random();
                break;
            case 1:
                slot = At(random() % (2 * page_));  // code, or the unmapped page
                break;
            case 2:
                // Calls are written at random offsets below 0x800 in the first page, so they may
                // overwrite earlier calls, and their targets may lie in the unmapped page.
                slot = Call((random() % 0x100) * 8, At(random() % (2 * page_)));
                break;
            default:
                slot = random() % 0x10000;  // near null
        }
    }
    TraceRequest request;
    request.followCallTargets = true;
    EXPECT_FALSE(Trace(request).empty());
    // The code goes away after the regions were read: reads fail instead of faulting.
    memory_.Refresh();
    ASSERT_EQ(munmap(code_, page_), 0);
    EXPECT_TRUE(Trace(request, false).empty());
    // A page is mapped again so that TearDown has one to unmap; the address passed to mmap is only
    // a hint, and TearDown unmaps whatever mmap returned.
    code_ = static_cast<std::uint8_t*>(
        mmap(code_, page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
}

}  // namespace
}  // namespace rudevudid::capture
