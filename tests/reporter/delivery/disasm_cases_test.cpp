// The decoder's texts for the byte strings of cases/*.in, one instruction a line, against the
// same line of the matching .out file. Files named *_32.in hold 32-bit code. Every instruction
// is decoded at address 401000 (hexadecimal) and must span exactly the bytes of its line (a
// line of more than 15 bytes gives the 15 that an instruction may have).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reporter/x86/dis_asm.h"

namespace rudevudid::delivery {
namespace {

std::filesystem::path CasesFolder() {
    return std::filesystem::path(__FILE__).parent_path() / "cases";
}

std::vector<std::string> ReadCaseLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::uint8_t> HexBytes(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::uint8_t> bytes;
    std::string word;
    while (words >> word) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

TEST(DisasmCases, TextsMatchTheExpectedOutput) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CasesFolder())) {
        if (entry.path().extension() != ".in") {
            continue;
        }
        ++files;
        std::filesystem::path expectedPath = entry.path();
        expectedPath.replace_extension(".out");
        std::vector<std::string> inputs = ReadCaseLines(entry.path());
        std::vector<std::string> expected = ReadCaseLines(expectedPath);
        ASSERT_EQ(inputs.size(), expected.size()) << expectedPath;
        bool is32 = entry.path().stem().string().ends_with("_32");
        TDisAsm decoder(is32 ? CodeMode::Bits32 : CodeMode::Bits64);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(entry.path().filename().string() + ": " + inputs[i]);
            std::vector<std::uint8_t> bytes = HexBytes(inputs[i]);
            // Exactly that many bytes on the heap, so that a read past them shows under ASan.
            std::vector<std::uint8_t> exact(bytes);
            TDisAsm::Instruction instruction = decoder.Decode(exact.data(), exact.size(), 0x401000);
            EXPECT_EQ(instruction.length, std::min<std::size_t>(bytes.size(), 15));
            EXPECT_EQ(instruction.text, expected[i]);
        }
    }
    EXPECT_GE(files, 2);
}

}  // namespace
}  // namespace rudevudid::delivery
