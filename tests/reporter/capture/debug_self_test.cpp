// This program resolves call sites of its own code: through debug data generated from its DWARF
// (what the build step stores in a program) and through its DWARF directly.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "reporter/capture/debug/debug_data_generator.h"
#include "reporter/capture/debug/module_debug_info.h"

namespace rudevudid::capture {
namespace {

// Keeps the compiler from merging the calls below into jumps.
void Barrier() {
    asm volatile("" ::: "memory");
}

// Five nested calls; each level notes where it calls the next and on which line (the call stays
// on the line that notes it).
// clang-format off
class Tracer {
public:
    static constexpr int kLevels = 5;
    static inline void* callSites[kLevels] = {};
    static inline int lines[kLevels] = {};

    [[gnu::noinline]] static void Capture(int level) {
        callSites[level] = __builtin_return_address(0);
        Barrier();
    }
    [[gnu::noinline]] static void Level5() {
        lines[4] = __LINE__; Capture(4);
        Barrier();
    }
    [[gnu::noinline]] static void Level4() {
        lines[3] = __LINE__; Capture(3); Level5();
        Barrier();
    }
    [[gnu::noinline]] static void Level3() {
        lines[2] = __LINE__; Capture(2); Level4();
        Barrier();
    }
    [[gnu::noinline]] static void Level2() {
        lines[1] = __LINE__; Capture(1); Level3();
        Barrier();
    }
    [[gnu::noinline]] static void Level1() {
        lines[0] = __LINE__; Capture(0); Level2();
        Barrier();
    }
};
// clang-format on

std::uintptr_t LoadBase() {
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&Tracer::Level1), &info), 0);
    return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

bool ReadOwnCode(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::memcpy(out.data(), reinterpret_cast<const void*>(LoadBase() + offset), out.size());
    return true;
}

class DebugSelfTest : public testing::TestWithParam<DebugSource> {};

TEST_P(DebugSelfTest, FiveNestedCallsResolveToTheirProceduresAndLines) {
    Tracer::Level1();
    std::optional<OwnDebugData> own;
    if (GetParam() == DebugSource::Own) {
        own = OwnDebugData{GenerateDebugData("/proc/self/exe"), 6006,
                           std::make_shared<PlainDebugNames>()};
    }
    ModuleDebugInfo module("/proc/self/exe", std::move(own), ReadOwnCode, false);
    const char* procedures[] = {"Level1", "Level2", "Level3", "Level4", "Level5"};
    for (int level = 0; level < Tracer::kLevels; ++level) {
        SCOPED_TRACE(procedures[level]);
        // The byte before the return address lies in the call instruction.
        const std::uint64_t offset =
            reinterpret_cast<std::uintptr_t>(Tracer::callSites[level]) - 1 - LoadBase();
        const DebugAnswer answer = module.Resolve(offset);
        EXPECT_EQ(answer.source, GetParam());
        EXPECT_EQ(answer.kind, 4);
        EXPECT_EQ(answer.unit, "debug_self_test.cpp");
        EXPECT_EQ(answer.className, "Tracer");
        EXPECT_EQ(answer.procedure, procedures[level]);
        EXPECT_EQ(answer.line, Tracer::lines[level]);
        EXPECT_GE(answer.lineOffset, 1);
        EXPECT_LE(answer.lineOffset, 2);
    }
}

// This file is built once more per optimisation level; the level names the instances.
#ifndef OPTIMISATION_LEVEL
#define OPTIMISATION_LEVEL Build
#endif
#define INSTANTIATE_AT_LEVEL(level, ...) INSTANTIATE_TEST_SUITE_P(level, __VA_ARGS__)
INSTANTIATE_AT_LEVEL(OPTIMISATION_LEVEL, DebugSelfTest,
                     testing::Values(DebugSource::Own, DebugSource::Dwarf),
                     [](const testing::TestParamInfo<DebugSource>& info) {
                         return std::string(DebugSourceName(info.param));
                     });

}  // namespace
}  // namespace rudevudid::capture
