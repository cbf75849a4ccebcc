/*
 * Tests ProcessAddressResolver on real addresses of this process. It checks that the reporter's
 * own code is hidden until InternalErrorOccurred, that a libc function is named by its exports,
 * and that mapped memory outside every module gives kKindNothing. It also checks that symbol-only
 * names show an offset cut to fit kEntryTextLength. The fixture chains ProcessMemory into
 * ModuleRegistry into ProcessAddressResolver, so each member is built from the one declared before
 * it.
 */
#include "reporter/capture/stack/address_resolver.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "reporter/capture/debug/debug_data_writer.h"

// Outside the reporter's namespace, as a program's function is.
[[gnu::noinline]] int KnownBySymbolAlone(int value) {
    // The empty asm with a memory clobber, together with noinline, keeps a real body for this
    // function, so its address points to code that the module's symbols describe.
    asm volatile("" ::: "memory");
    return value + 1;
}

namespace rudevudid::capture {
namespace {

class AddressResolverTest : public testing::Test {
  protected:
    // Members are constructed in declaration order, so memory_ must come before modules_, and
    // modules_ before resolver_, which holds a reference to it.
    ProcessMemory memory_;
    ModuleRegistry modules_{memory_};
    ProcessAddressResolver resolver_{modules_};

    // Every lookup uses thread id 5, with first and running both true, and fills a freshly
    // default-constructed entry.
    StackEntry Resolve(const void* address) {
        StackEntry entry;
        resolver_.Resolve(reinterpret_cast<std::uintptr_t>(address), 5, entry, true, true);
        return entry;
    }
};

TEST_F(AddressResolverTest, TheReporterHidesItsOwnUnitsUntilAnInternalError) {
    // TraceStack is linked into the test program, so this address lies in the main executable's
    // reporter code.
    const void* reporterCode = reinterpret_cast<const void*>(&TraceStack);
    StackEntry hidden = Resolve(reporterCode);
    // While hidden, the entry keeps only its module, with empty unit and procedure, but still
    // carries the thread id and flags passed in.
    EXPECT_EQ(hidden.kind, kKindModule);
    EXPECT_EQ(hidden.unit, "");
    EXPECT_EQ(hidden.procedure, "");
    ASSERT_NE(hidden.module, nullptr);
    EXPECT_TRUE(hidden.module->mainExecutable);
    EXPECT_EQ(hidden.threadId, 5u);
    EXPECT_TRUE(hidden.first);

    // From here on, the same address resolves to its own unit, procedure and line.
    resolver_.InternalErrorOccurred();
    StackEntry shown = Resolve(reporterCode);
    EXPECT_EQ(shown.kind, kKindLine);
    EXPECT_EQ(shown.unit, "stack_tracer.cpp");
    EXPECT_EQ(shown.procedure, "TraceStack");
}

TEST_F(AddressResolverTest, LibrariesAreDescribedByTheirExports) {
    const void* function = reinterpret_cast<const void*>(&std::getenv);
    const StackEntry entry = Resolve(function);
    ASSERT_NE(entry.module, nullptr);
    EXPECT_FALSE(entry.module->mainExecutable);
    EXPECT_NE(entry.module->fileName.find("libc.so"), std::string::npos);
    // With libc's separate debug file installed its DWARF answers first.
    EXPECT_GE(entry.kind, kKindProcedure);
    EXPECT_EQ(entry.procedure, "getenv");

    // The offset is the address minus the module's load handle, plus one, so it points one byte
    // into getenv rather than at its first byte.
    ModuleDebugInfo exports(entry.module->fileName, std::nullopt, nullptr, true);
    const DebugAnswer answer =
        exports.Resolve(reinterpret_cast<std::uintptr_t>(function) - entry.module->handle + 1,
                        DebugSource::Exports);
    EXPECT_EQ(answer.kind, kKindProcedure);
    EXPECT_EQ(answer.source, DebugSource::Exports);
    EXPECT_EQ(answer.procedure, "getenv");
    EXPECT_EQ(answer.className, "");
}

TEST_F(AddressResolverTest, AddressesOutsideEveryModuleHaveKindZero) {
    // An anonymous page is mapped and readable, yet it belongs to no module, just like the null
    // address checked afterwards.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(Resolve(page).kind, kKindNothing);
    EXPECT_EQ(Resolve(page).module, nullptr);
    munmap(page, 4096);
    EXPECT_EQ(Resolve(nullptr).kind, kKindNothing);
}

// A function that no line data covers shows how far into it the address lies, whatever the
// length of its name.
TEST(AddressResolverOffsetTest, FunctionsWithoutLinesShowTheOffsetIntoThem) {
    const auto function = reinterpret_cast<std::uintptr_t>(&KnownBySymbolAlone);
    ProcessMemory memory;
    ModuleRegistry probe(memory);
    const TRurudoModuleInfo* module = probe.ModuleOf(function);
    ASSERT_NE(module, nullptr);
    // The symbol table below is given as offsets from the module handle, with one symbol covering
    // 0x100 bytes from the function's start.
    const std::uint64_t start = function - module->handle;
    struct Case {
        std::string name;
        std::uint64_t offset;
        std::string shown;
    };
    // An offset of zero shows the bare name; an 80-character name is cut to 60 characters before
    // "+0x3" is added, so the text still fits kEntryTextLength.
    const Case cases[] = {
        {"Load", 0x1c, "Load+0x1c"},
        {"Load", 0, "Load"},
        {std::string(80, 'n'), 0x3, std::string(60, 'n') + "+0x3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugTables tables;
        tables.symbols = {{start, start + 0x100, "", c.name}};
        const std::vector<std::uint8_t> data = EncodeDebugData(tables);
        // The callback hands the same encoded tables to every module file, whatever its name.
        ModuleRegistry modules(memory, [&](const std::string&) -> std::optional<OwnDebugData> {
            return OwnDebugData{data, kDebugDataVersion, std::make_shared<PlainDebugNames>()};
        });
        ProcessAddressResolver resolver(modules);
        StackEntry entry;
        resolver.Resolve(function + c.offset, 1, entry, false, true);
        EXPECT_EQ(entry.kind, kKindProcedure);
        EXPECT_EQ(entry.unit, "");
        EXPECT_EQ(entry.procedure, c.shown);
        EXPECT_LE(entry.procedure.size(), kEntryTextLength);
    }
}

// A reporter built without line tables is known by its symbols: they are hidden as its units
// are.
TEST(AddressResolverOffsetTest, TheReportersOwnSymbolsAreHiddenToo) {
    ProcessMemory memory;
    // Encoded from empty tables, this debug data has neither lines nor symbols.
    const std::vector<std::uint8_t> noLines = EncodeDebugData(DebugTables{});
    ModuleRegistry modules(memory, [&](const std::string&) -> std::optional<OwnDebugData> {
        return OwnDebugData{noLines, kDebugDataVersion, std::make_shared<PlainDebugNames>()};
    });
    ProcessAddressResolver resolver(modules);
    const auto reporterCode = reinterpret_cast<std::uintptr_t>(&TraceStack) + 1;
    StackEntry entry;
    resolver.Resolve(reporterCode, 1, entry, false, true);
    EXPECT_EQ(entry.kind, kKindModule);
    EXPECT_EQ(entry.procedure, "");

    const auto programCode = reinterpret_cast<std::uintptr_t>(&KnownBySymbolAlone) + 1;
    resolver.Resolve(programCode, 1, entry, false, true);
    EXPECT_EQ(entry.kind, kKindProcedure);
    // The program's own function is still named by its symbol, with the one-byte offset added
    // here.
    EXPECT_EQ(entry.procedure, "KnownBySymbolAlone+0x1");

    resolver.InternalErrorOccurred();
    resolver.Resolve(reporterCode, 1, entry, false, true);
    EXPECT_EQ(entry.kind, kKindProcedure);
    EXPECT_EQ(entry.procedure, "TraceStack+0x1");
}

// Only .cpp names of the capture library count; a header of the same stem does not.
TEST(ReporterUnitsTest, NamesTheCaptureLibrarysSourceFiles) {
    EXPECT_TRUE(IsReporterUnit("stack_tracer.cpp"));
    EXPECT_TRUE(IsReporterUnit("debug_data.cpp"));
    EXPECT_FALSE(IsReporterUnit("main_window.cpp"));
    EXPECT_FALSE(IsReporterUnit("stack_tracer.h"));
}

}  // namespace
}  // namespace rudevudid::capture
