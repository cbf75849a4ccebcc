// A trace of this program's own stack through five nested calls, resolved through its DWARF and
// through own debug data generated from it.

#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>

#include "reporter/capture/current_stack.h"
#include "reporter/capture/debug/debug_data_generator.h"
#include "reporter/capture/stack/address_resolver.h"
#include "reporter/capture/stack/stack_tracer.h"

namespace rudevudid::capture {
namespace {

void Barrier() {
    asm volatile("" ::: "memory");
}

// Five nested calls, each on the line it notes; the innermost traces the stack.
// clang-format off
class Nest {
public:
    static inline int lines[5] = {};
    static inline std::unique_ptr<TRurudoStackList> trace;
    static inline AddressResolver* resolver = nullptr;

    [[gnu::noinline]] static void Take() {
        std::uintptr_t position;
        asm volatile("mov %%rsp, %0" : "=r"(position));
        ProcessMemory memory;
        TraceRequest request;
        request.stackPosition = position;
        request.stackTop = CurrentStackTop();
        trace = CreateAndTrace(request, memory, *resolver);
        Barrier();
    }
    [[gnu::noinline]] static void Level5() {
        lines[4] = __LINE__; Take();
        Barrier();
    }
    [[gnu::noinline]] static void Level4() {
        lines[3] = __LINE__; Level5();
        Barrier();
    }
    [[gnu::noinline]] static void Level3() {
        lines[2] = __LINE__; Level4();
        Barrier();
    }
    [[gnu::noinline]] static void Level2() {
        lines[1] = __LINE__; Level3();
        Barrier();
    }
    [[gnu::noinline]] static void Level1() {
        lines[0] = __LINE__; Level2();
        Barrier();
    }
};
// clang-format on

class StackTraceSelfTest : public testing::TestWithParam<bool> {};

TEST_P(StackTraceSelfTest, ShowsTheFiveProceduresWithTheirLinesInOrder) {
    const bool ownData = GetParam();
    ProcessMemory memory;
    ModuleRegistry modules(
        memory, [ownData](const std::string& file) -> std::optional<OwnDebugData> {
            if (!ownData || file != std::filesystem::read_symlink("/proc/self/exe").string()) {
                return std::nullopt;
            }
            return OwnDebugData{GenerateDebugData(file), 6006, std::make_shared<PlainDebugNames>()};
        });
    ProcessAddressResolver resolver(modules);
    Nest::resolver = &resolver;
    Nest::Level1();
    ASSERT_TRUE(Nest::trace);

    // The innermost call comes first; stale values may lie between the frames.
    int expected = 4;
    for (std::size_t i = 0; i < Nest::trace->size() && expected >= 0; ++i) {
        const StackEntry& entry = (*Nest::trace)[i];
        if (entry.procedure != "Level" + std::to_string(expected + 1)) {
            continue;
        }
        SCOPED_TRACE(entry.procedure);
        EXPECT_EQ(entry.kind, kKindLine);
        EXPECT_EQ(entry.unit, "stack_trace_self_test.cpp");
        EXPECT_EQ(entry.className, "Nest");
        EXPECT_EQ(entry.line, Nest::lines[expected]);
        ASSERT_NE(entry.module, nullptr);
        EXPECT_TRUE(entry.module->mainExecutable);
        EXPECT_TRUE(entry.running);
        --expected;
    }
    EXPECT_EQ(expected, -1) << "not every level was found, in order";
}

// This file is built once more per optimisation level; the level names the instances.
#ifndef OPTIMISATION_LEVEL
#define OPTIMISATION_LEVEL Build
#endif
#define INSTANTIATE_AT_LEVEL(level, ...) INSTANTIATE_TEST_SUITE_P(level, __VA_ARGS__)
INSTANTIATE_AT_LEVEL(OPTIMISATION_LEVEL, StackTraceSelfTest, testing::Values(false, true),
                     [](const testing::TestParamInfo<bool>& info) {
                         return std::string(info.param ? "own" : "dwarf");
                     });

}  // namespace
}  // namespace rudevudid::capture
