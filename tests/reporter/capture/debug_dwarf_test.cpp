// DWARF from separate debug files, and what happens when the DWARF is wrong.

#include <dlfcn.h>
#include <elfutils/libdwelf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "reporter/capture/debug/debug_data_generator.h"
#include "reporter/capture/debug/debug_names.h"
#include "reporter/capture/debug/dwarf_module.h"
#include "reporter/capture/debug/function_names.h"
#include "reporter/capture/debug/module_debug_info.h"

// Outside the reporter's namespace, as a program's function is: the symbol table names it as
// it names the program's own code.
[[gnu::noinline]] int MarkedFunction(int value) {
    // An empty asm with a memory clobber counts as a side effect, so the function keeps its own
    // code and symbol for the lookups.
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

namespace rudevudid::capture {
namespace {

// The offset of `function` from the load base of the module that holds it.
std::uint64_t OffsetOf(const void* function) {
    // dladdr fills dli_fbase with the load base of the module holding the address. A function at
    // base+0x1234 gives 0x1234, the module offset the lookups expect.
    Dl_info info{};
    dladdr(function, &info);
    return reinterpret_cast<std::uintptr_t>(function) -
           reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

std::uint64_t MarkedOffset() {
    return OffsetOf(reinterpret_cast<const void*>(&MarkedFunction));
}

std::string BuildIdHex(const std::string& path) {
    // libelf needs elf_version called before elf_begin.
    elf_version(EV_CURRENT);
    const int descriptor = open(path.c_str(), O_RDONLY);
    Elf* elf = elf_begin(descriptor, ELF_C_READ, nullptr);
    const void* id = nullptr;
    // The id points into the ELF data, so the hex text is built before elf_end releases it.
    const ssize_t length = dwelf_elf_gnu_build_id(elf, &id);
    std::string hex;
    // Each byte becomes two lowercase hex digits, so a 20-byte id gives 40 characters.
    for (ssize_t i = 0; i < length; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(id)[i]);
        hex += digits;
    }
    elf_end(elf);
    close(descriptor);
    return hex;
}

class DebugDwarfTest : public testing::Test {
  protected:
    void SetUp() override {
        // Every test copies this very binary, so without its DWARF nothing here can pass.
        if (!DwarfModule("/proc/self/exe").valid()) {
            GTEST_SKIP() << "this test program was built without debug information";
        }
        // mkdtemp rewrites the Xs in place, so pattern then names the folder it created.
        char pattern[] = "/tmp/debug_dwarf_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The real path is needed because /proc/self/exe inside an objcopy command would name
        // objcopy itself.
        self_ = std::filesystem::read_symlink("/proc/self/exe").string();
    }
    void TearDown() override {
        // A skipped test never sets folder_, leaving nothing to remove.
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }

    void Shell(const std::string& command) {
        // The failing command is printed with the assertion.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string In(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
    std::string self_;
};

TEST_F(DebugDwarfTest, FollowsTheDebugLink) {
    Shell("objcopy --only-keep-debug " + self_ + " " + In("program.debug"));
    // The link records only the file name program.debug, which lies beside the stripped program.
    Shell("cd " + folder_.string() +
          " && objcopy --strip-debug --add-gnu-debuglink=program.debug " + self_ + " program");
    // With only a missing debug folder the link is not followed, so the default search must be
    // what looks beside the program.
    ASSERT_FALSE(DwarfModule(In("program"), "/nonexistent").valid())
        << "found without the debug file's folder";
    DwarfModule module(In("program"));
    ASSERT_TRUE(module.valid());
    auto location = module.Lookup(MarkedOffset());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->range.procedure, "MarkedFunction");
    // The unit is the source file's name without its folder.
    EXPECT_EQ(location->range.unit, "debug_dwarf_test.cpp");
}

TEST_F(DebugDwarfTest, FindsTheDebugFileByBuildId) {
    const std::string id = BuildIdHex(self_);
    // At least three digits, so both the subfolder name and the file name are non-empty.
    ASSERT_GT(id.size(), 2u);
    // The first two digits name the subfolder; the rest, plus .debug, name the file.
    std::filesystem::create_directories(folder_ / "debug" / ".build-id" / id.substr(0, 2));
    Shell("objcopy --only-keep-debug " + self_ + " " + In("debug/.build-id/") + id.substr(0, 2) +
          "/" + id.substr(2) + ".debug");
    // No debug link is added, so only the build id can find the debug file.
    Shell("objcopy --strip-debug " + self_ + " " + In("program"));
    DwarfModule module(In("program"), In("debug"));
    ASSERT_TRUE(module.valid());
    auto location = module.Lookup(MarkedOffset());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->range.procedure, "MarkedFunction");
}

// Compressed debug sections are inflated only as far as a lookup needs: units far apart, looked
// up late one first, must read as they do from the file as built.
TEST_F(DebugDwarfTest, CompressedDebugSectionsGiveTheSameAnswers) {
    Shell("cd " + folder_.string() + " && objcopy --only-keep-debug " +
          "--compress-debug-sections=zlib " + self_ + " separate.debug && objcopy --strip-debug " +
          "--add-gnu-debuglink=separate.debug " + self_ + " separate");
    Shell("objcopy --compress-debug-sections=zlib " + self_ + " " + In("inside"));
    // Offsets in functions of different units, two of them inside a body rather than at its start.
    const std::uint64_t offsets[] = {
        OffsetOf(reinterpret_cast<const void*>(&GenerateModuleDebugData)),
        MarkedOffset(),
        OffsetOf(reinterpret_cast<const void*>(&SplitSymbolName)),
        OffsetOf(reinterpret_cast<const void*>(&DebugSourceName)) + 4,
        MarkedOffset() + 3,
    };
    // The uncompressed binary gives the reference answers.
    DwarfModule built(self_);
    for (const char* name : {"separate", "inside"}) {
        SCOPED_TRACE(name);
        DwarfModule compressed(In(name));
        ASSERT_TRUE(compressed.valid());
        for (const std::uint64_t offset : offsets) {
            SCOPED_TRACE(offset);
            const auto expected = built.Lookup(offset);
            const auto found = compressed.Lookup(offset);
            ASSERT_TRUE(expected);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->range.procedure, expected->range.procedure);
            EXPECT_EQ(found->range.unit, expected->range.unit);
            EXPECT_EQ(found->range.line, expected->range.line);
            EXPECT_EQ(found->range.start, expected->range.start);
            EXPECT_EQ(found->inlined.size(), expected->inlined.size());
        }
        // Offset 0, the module's first byte, must find no location in either form.
        EXPECT_FALSE(compressed.Lookup(0));
    }
}

TEST_F(DebugDwarfTest, ADebugFileOfAnotherBuildIsNotUsed) {
    // The link names a debug file whose build id (one byte changed) is another build's.
    Shell("cd " + folder_.string() + " && objcopy --only-keep-debug " + self_ +
          " program.debug && objcopy --strip-debug --add-gnu-debuglink=program.debug " + self_ +
          " program");
    // Writes the build-id note to a file; objcopy still needs an output, hence the unused copy.
    Shell("objcopy --dump-section .note.gnu.build-id=" + In("note") + " " + self_ + " " +
          In("unused"));
    {
        // The id bytes end the note, so flipping bits of the last byte changes one byte of the id.
        std::fstream note(In("note"), std::ios::in | std::ios::out | std::ios::binary);
        note.seekg(-1, std::ios::end);
        const char last = static_cast<char>(note.get());
        note.seekp(-1, std::ios::end);
        note.put(static_cast<char>(last ^ 0x5A));
    }
    // With one file name objcopy changes program.debug in place, giving it another build's id.
    Shell("objcopy --update-section .note.gnu.build-id=" + In("note") + " " + In("program.debug"));
    // The debug file's build id no longer matches the program's, so its DWARF is refused.
    EXPECT_FALSE(DwarfModule(In("program")).valid());
    // The chain goes on to the symbol table, which the stripped program keeps.
    ModuleDebugInfo info(In("program"), std::nullopt, nullptr, false);
    const DebugAnswer answer = info.Resolve(MarkedOffset());
    EXPECT_EQ(answer.source, DebugSource::Symtab);
    EXPECT_EQ(answer.kind, 2);
    EXPECT_EQ(answer.procedure, "MarkedFunction");
}

// A program built without debug information still gets its own data at build time, from its
// symbol table; stripped afterwards, it names its functions from that data alone.
TEST_F(DebugDwarfTest, AProgramWithoutDwarfKeepsItsFunctionNamesInItsOwnData) {
    Shell("objcopy --strip-debug " + self_ + " " + In("program"));
    ASSERT_FALSE(DwarfModule(In("program")).valid());
    // Data is still generated from a program without DWARF, marked as not coming from DWARF.
    const GeneratedDebugData generated = GenerateModuleDebugData(In("program"));
    EXPECT_FALSE(generated.fromDwarf);
    EXPECT_TRUE(GenerateModuleDebugData(self_).fromDwarf);
    EXPECT_THROW(GenerateModuleDebugData(In("missing")), std::runtime_error);

    // strip also removes the symbol table, so without own data nothing can answer.
    Shell("strip " + In("program") + " -o " + In("stripped"));
    ModuleDebugInfo bare(In("stripped"), std::nullopt, nullptr, false);
    EXPECT_EQ(bare.Resolve(MarkedOffset()).source, DebugSource::None);
    ModuleDebugInfo info(
        In("stripped"),
        OwnDebugData{generated.bytes, kDebugDataVersion, std::make_shared<PlainDebugNames>()},
        nullptr, false);
    // Two bytes into the function, so the symbol offset is 2 and no unit is known.
    const DebugAnswer answer = info.Resolve(MarkedOffset() + 2);
    EXPECT_EQ(answer.source, DebugSource::Own);
    EXPECT_EQ(answer.kind, 2);
    EXPECT_EQ(answer.unit, "");
    EXPECT_EQ(answer.procedure, "MarkedFunction");
    EXPECT_EQ(answer.symbolOffset, 2u);
}

TEST_F(DebugDwarfTest, BrokenDwarfFallsBackWithoutCrashing) {
    struct Case {
        const char* section;
        std::size_t keep;  // bytes of the section that are kept, the rest is random
    };
    // Each case keeps a prefix of one section and appends garbage. A keep longer than the section
    // keeps it whole.
    static constexpr Case kCases[] = {
        {".debug_info", 11}, {".debug_info", 200},   {".debug_line", 40},   {".debug_abbrev", 3},
        {".debug_str", 0},   {".debug_rnglists", 5}, {".debug_aranges", 5}, {".debug_aranges", 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.section << " " << c.keep);
        const std::string original = In("original");
        // Dumped from the intact binary each time, so damage from earlier cases never builds up.
        Shell("objcopy --dump-section " + std::string(c.section) + "=" + original + " " + self_ +
              " " + In("unused"));
        std::filesystem::resize_file(
            original, std::min<std::uintmax_t>(std::filesystem::file_size(original), c.keep));
        {
            // Appends 64 bytes after the kept prefix.
            std::ofstream garbage(original, std::ios::app | std::ios::binary);
            for (int i = 0; i < 64; ++i) {
                garbage.put(static_cast<char>(i * 37 + 11));
            }
        }
        Shell("objcopy --update-section " + std::string(c.section) + "=" + original + " " + self_ +
              " " + In("program"));
        // Only has to return without crashing; the tables are not checked.
        DwarfModule(In("program")).AllTables();
        // Compressed too, where a lookup reads the sections without libdw's own opening.
        Shell("objcopy --compress-debug-sections=zlib " + In("program") + " " + In("compressed"));
        for (const char* name : {"program", "compressed"}) {
            SCOPED_TRACE(name);
            DwarfModule module(In(name));
            module.Lookup(MarkedOffset());
            ModuleDebugInfo info(In(name), std::nullopt, nullptr, false);
            const DebugAnswer answer = info.Resolve(MarkedOffset());
            // However broken the DWARF, the name must still come out, from the symbol table if
            // nothing else.
            EXPECT_EQ(answer.procedure, "MarkedFunction");
        }
    }
}

}  // namespace
}  // namespace rudevudid::capture
