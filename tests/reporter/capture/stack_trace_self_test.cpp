// A trace of this program's own stack through five nested calls, resolved through its DWARF and
// through own debug data generated from it.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

// Two calls inlined into each other inside a function that keeps its own code: at every
// optimisation level their code lies in Host, with DWARF's record of the inlining.
// clang-format off
struct Inlining {
    [[gnu::always_inline]] static inline void Innermost() {
        Nest::Take();
        Barrier();
    }
    [[gnu::always_inline]] static inline void Middle() {
        Innermost();
        Barrier();
    }
    [[gnu::noinline]] static void Host() {
        Middle();
        Barrier();
    }
};
// clang-format on

// One frame as a debugger names it: the function's own name, its file and line.
struct Frame {
    std::string procedure;
    std::string unit;
    int line = 0;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    return out << frame.procedure << " " << frame.unit << ":" << frame.line;
}

// What `addr2line -f -i -C` says of `offset` in `program`, innermost frame first, each name cut
// to the function's own name as the stack entries give it.
std::vector<Frame> Addr2lineFrames(const std::string& program, std::uint64_t offset) {
    char command[512];
    std::snprintf(command, sizeof command, "addr2line -f -i -C -e %s 0x%llx", program.c_str(),
                  static_cast<unsigned long long>(offset));
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command, "r"), &pclose);
    std::vector<std::string> lines;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    std::vector<Frame> frames;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        // "scope::(anonymous namespace)::Class::Name(arguments)": the name before the arguments.
        std::string name = lines[i].substr(0, lines[i].rfind('('));
        if (const std::size_t scope = name.rfind("::"); scope != std::string::npos) {
            name.erase(0, scope + 2);
        }
        const std::string location = lines[i + 1].substr(0, lines[i + 1].find(' '));
        const std::size_t colon = location.rfind(':');
        const std::string file = location.substr(0, colon);
        frames.push_back(
            {name, file.substr(file.rfind('/') + 1), std::atoi(location.c_str() + colon + 1)});
    }
    return frames;
}

class StackTraceSelfTest : public testing::TestWithParam<bool> {
  protected:
    // Traces through `calls` with the program's DWARF, or with own debug data generated from
    // it, as the parameter says.
    void Trace(void (*calls)()) {
        const bool ownData = GetParam();
        modules_ = std::make_unique<ModuleRegistry>(
            memory_, [ownData](const std::string& file) -> std::optional<OwnDebugData> {
                if (!ownData || file != std::filesystem::read_symlink("/proc/self/exe").string()) {
                    return std::nullopt;
                }
                return OwnDebugData{GenerateDebugData(file), 6006,
                                    std::make_shared<PlainDebugNames>()};
            });
        resolver_ = std::make_unique<ProcessAddressResolver>(*modules_);
        Nest::resolver = resolver_.get();
        calls();
    }

    ProcessMemory memory_;
    std::unique_ptr<ModuleRegistry> modules_;
    std::unique_ptr<ProcessAddressResolver> resolver_;
};

TEST_P(StackTraceSelfTest, ShowsTheFiveProceduresWithTheirLinesInOrder) {
    Trace(&Nest::Level1);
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

TEST_P(StackTraceSelfTest, InlinedCallsAreFramesOfTheirOwnAsAddr2lineTellsThem) {
    Trace(&Inlining::Host);
    ASSERT_TRUE(Nest::trace);
    const StackEntry* host = nullptr;
    for (std::size_t i = 0; i < Nest::trace->size() && host == nullptr; ++i) {
        if ((*Nest::trace)[i].procedure == "Host") {
            host = &(*Nest::trace)[i];
        }
    }
    ASSERT_NE(host, nullptr) << "Host is not in the trace";
    ASSERT_NE(host->module, nullptr);
    // The entry is the direct call of Take; a debugger asks for the return address less one.
    ASSERT_EQ(*reinterpret_cast<const std::uint8_t*>(host->address), 0xE8);
    const std::uint64_t returnAddress = host->address + 5 - host->module->handle;

    std::vector<Frame> frames;
    for (const InlinedEntry& call : host->inlined) {
        frames.push_back({call.procedure, call.unit, call.line});
    }
    frames.push_back({host->procedure, host->unit, host->line});
    std::vector<Frame> expected = Addr2lineFrames(host->module->fileName, returnAddress - 1);
    ASSERT_EQ(expected.size(), 3u) << "addr2line does not see two inlined calls";
    // addr2line names the innermost frame after the symbol that holds the code (Host); its file
    // and line are the inlined function's.
    EXPECT_EQ(frames[0].procedure, "Innermost");
    expected[0].procedure = frames[0].procedure;
    EXPECT_EQ(frames, expected);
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
