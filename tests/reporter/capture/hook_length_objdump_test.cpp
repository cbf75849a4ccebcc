// The length decoder against GNU objdump on every instruction of real code: the C library, the
// C++ library, Qt's core library and this test program itself.

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "reporter/x86/instruction_length.h"

namespace rudevudid::capture {
namespace {

struct TextSection {
    std::vector<std::uint8_t> bytes;
    std::uint64_t address = 0;
};

// The .text section of a 64-bit ELF file, read with the file's own section headers.
bool ReadTextSection(const std::string& path, TextSection& section) {
    std::ifstream file(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < sizeof(Elf64_Ehdr)) {
        return false;
    }
    auto* header = reinterpret_cast<const Elf64_Ehdr*>(data.data());
    auto* sections = reinterpret_cast<const Elf64_Shdr*>(data.data() + header->e_shoff);
    const char* names = data.data() + sections[header->e_shstrndx].sh_offset;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (std::string(names + sections[i].sh_name) == ".text") {
            auto* begin =
                reinterpret_cast<const std::uint8_t*>(data.data()) + sections[i].sh_offset;
            section.bytes.assign(begin, begin + sections[i].sh_size);
            section.address = sections[i].sh_addr;
            return true;
        }
    }
    return false;
}

struct ListedInstruction {
    std::uint64_t address;
    // objdump could not decode it (or the input ended inside it), or listed prefixes alone.
    bool notComparable;
};

// objdump lists a REX byte that a legacy prefix or another REX byte cut off from its opcode,
// together with the prefixes before it, as an instruction of its own; the processor takes them
// as ignored parts of the next instruction, and so does the decoder.
bool IsPrefixesAlone(const char* text) {
    static constexpr const char* kPrefixes[] = {"data16", "addr32", "cs",   "ds",   "es",   "ss",
                                                "fs",     "gs",     "lock", "repz", "repnz"};
    std::string words(text);
    std::size_t start = words.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return false;
    }
    bool sawRex = false;
    std::size_t position = start;
    while (position < words.size()) {
        std::size_t end = words.find_first_of(" \n", position);
        std::string word = words.substr(position, end - position);
        if (word.rfind("rex", 0) == 0) {
            sawRex = true;
        } else if (!word.empty() && std::find(std::begin(kPrefixes), std::end(kPrefixes), word) ==
                                        std::end(kPrefixes)) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        position = end + 1;
    }
    return sawRex;
}

std::vector<ListedInstruction> ListWithObjdump(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<ListedInstruction> listed;
    if (!pipe) {
        return listed;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        char* end = nullptr;
        std::uint64_t address = std::strtoull(line, &end, 16);
        if (end == line || end[0] != ':' || end[1] != '\t') {
            continue;
        }
        listed.push_back({address, std::strstr(end, "(bad)") != nullptr ||
                                       std::strstr(end, ".byte") != nullptr ||
                                       IsPrefixesAlone(end + 2)});
    }
    return listed;
}

struct Comparison {
    std::size_t compared = 0;
    std::size_t notComparable = 0;
    std::vector<std::string> disagreements;
};

// Measures at every address that objdump lists and compares with the distance to the next one.
Comparison CompareWithObjdump(const std::string& path, const TextSection& section,
                              const std::vector<ListedInstruction>& listed, CodeMode mode) {
    Comparison result;
    EXPECT_FALSE(listed.empty()) << path;
    std::uint64_t sectionEnd = section.address + section.bytes.size();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        std::uint64_t next = i + 1 < listed.size() ? listed[i + 1].address : sectionEnd;
        if (listed[i].notComparable || (i > 0 && listed[i - 1].notComparable)) {
            ++result.notComparable;
            continue;
        }
        std::size_t offset = listed[i].address - section.address;
        if (section.bytes[offset] == 0x9B && next - listed[i].address > 1) {
            // objdump joins fwait to the x87 instruction after it; they are two instructions.
            ++result.notComparable;
            continue;
        }
        InstructionShape shape =
            MeasureInstruction(section.bytes.data() + offset, section.bytes.size() - offset, mode);
        ++result.compared;
        if (shape.length != next - listed[i].address && result.disagreements.size() < 20) {
            char text[128];
            std::snprintf(text, sizeof text, "%s at %llx: objdump %llu, decoder %u", path.c_str(),
                          static_cast<unsigned long long>(listed[i].address),
                          static_cast<unsigned long long>(next - listed[i].address), shape.length);
            result.disagreements.push_back(text);
        }
    }
    return result;
}

std::string OwnExecutable() {
    char path[4096];
    ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    return size > 0 ? std::string(path, size) : std::string();
}

// The print program of this build: the test runs from tests/reporter/capture of the build tree.
std::string BuiltPrintProgram() {
    std::string path = OwnExecutable();
    for (int level = 0; level < 4; ++level) {
        path = path.substr(0, path.rfind('/'));
    }
    return path + "/src/driver/emitdav";
}

void PrintSummary(const std::string& what, const Comparison& result) {
    std::printf("%s: %zu instructions compared, %zu not comparable, %zu disagreements\n",
                what.c_str(), result.compared, result.notComparable, result.disagreements.size());
    for (const std::string& disagreement : result.disagreements) {
        ADD_FAILURE() << disagreement;
    }
    EXPECT_GT(result.compared, 1000u);
}

TEST(HookLengthObjdump, AgreesWithObjdumpOnRealCode) {
    const std::string files[] = {
        "/lib/x86_64-linux-gnu/libc.so.6",
        "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
        "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6",
        BuiltPrintProgram(),
        OwnExecutable(),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TextSection section;
        ASSERT_TRUE(ReadTextSection(file, section)) << "no .text section in " << file;
        auto listed = ListWithObjdump("objdump -d -z --no-show-raw-insn -j .text '" + file + "'");
        PrintSummary(file, CompareWithObjdump(file, section, listed, CodeMode::Bits64));
    }
}

// Bytes listed by objdump as raw code of the given machine (i386 or i386:x86-64).
std::vector<ListedInstruction> ListRawBytes(const std::vector<std::uint8_t>& bytes,
                                            const std::string& machine) {
    char path[] = "/tmp/hook_length_raw_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    auto listed =
        ListWithObjdump("objdump -D -z --no-show-raw-insn -b binary -m " + machine + " " + path);
    unlink(path);
    return listed;
}

// There is no 32-bit code on this machine, so the C library's bytes are read as 32-bit code:
// not what they mean, but every encoding rule of that mode is exercised all the same.
TEST(HookLengthObjdump, AgreesWithObjdumpIn32BitMode) {
    TextSection section;
    ASSERT_TRUE(ReadTextSection("/lib/x86_64-linux-gnu/libc.so.6", section));
    section.address = 0;
    auto listed = ListRawBytes(section.bytes, "i386");
    PrintSummary("libc .text as 32-bit code",
                 CompareWithObjdump("libc", section, listed, CodeMode::Bits32));
}

// Random bytes reach the encodings that compilers never emit.
TEST(HookLengthObjdump, AgreesWithObjdumpOnRandomBytes) {
    TextSection section;
    std::uint32_t state = 12345;
    for (int i = 0; i < 1 << 18; ++i) {
        state = state * 1103515245u + 12345u;
        section.bytes.push_back(static_cast<std::uint8_t>(state >> 16));
    }
    struct Machine {
        const char* name;
        CodeMode mode;
    };
    for (Machine machine :
         {Machine{"i386:x86-64", CodeMode::Bits64}, Machine{"i386", CodeMode::Bits32}}) {
        SCOPED_TRACE(machine.name);
        auto listed = ListRawBytes(section.bytes, machine.name);
        PrintSummary(std::string("random bytes as ") + machine.name,
                     CompareWithObjdump("random", section, listed, machine.mode));
    }
}

}  // namespace
}  // namespace rudevudid::capture
