/*
 * Checks AssemblerSectionText against a fake CodeInspector whose bytes, lengths, text and source
 * locations are fixed, so the expected listing can be written out in full. As the expected text
 * shows, the listing starts where the exception's procedure begins and runs to the first return,
 * with at most ten instructions on each side of the exception. A heading appears whenever the
 * source line changes, and the section is empty when the exception address cannot be listed.
 */
#include "reporter/handling/report/assembler_section.h"

#include <gtest/gtest.h>

#include <map>

namespace rudevudid::capture {
namespace {

// Code of 2-byte instructions from 0x1000 to 0x10ff; a return at 0x1048. Procedure "Prepare"
// of class TJob up to 0x1037, then "Run".
class FakeCode : public CodeInspector {
  public:
    bool Readable(std::uint64_t address, std::size_t size) const override {
        return address >= 0x1000 && address + size <= 0x1100;
    }
    std::uint8_t FirstByte(std::uint64_t address) const override {
        // 0xC3 is the x86 one-byte return opcode, so the listing ends at 0x1048.
        return address == 0x1048 ? 0xC3 : 0x90;
    }
    std::size_t InstructionLength(std::uint64_t address) const override {
        // Odd or unreadable addresses get length 0.
        return Readable(address, 2) && address % 2 == 0 ? 2 : 0;
    }
    std::string InstructionText(std::uint64_t address) const override {
        if (address == 0x103a) {
            return "mov rax, [rbp+8]";
        }
        return address == 0x1048 ? "ret" : "nop  ; filler";
    }
    std::optional<CodeLocation> Resolve(std::uint64_t address) const override {
        // Everything below 0x1038 belongs to Prepare of TJob, so a listing around 0x1040 starts at
        // 0x1038, the first address of Run.
        if (address < 0x1038) {
            return CodeLocation{"job.cpp", "TJob", "Prepare", 10, 0};
        }
        return CodeLocation{"job.cpp", "", "Run", address < 0x1040 ? 20 : 21,
                            address < 0x1040 ? 1 : 2};
    }
};

TEST(AssemblerSection, ListsTheProcedureAroundTheException) {
    const FakeCode code;
    const AssemblerSection section = AssemblerSectionText(0x1040, code, DefaultReportText);
    // Comments stand two blanks after the widest code, "mov rax, [rbp+8]".
    const std::string pad(15, ' ');
    const std::string expected =
        "; job.Run (Line=20 - Offset=1)\r\n"
        "; ----------------------------\r\n"
        "0000000000001038  nop" +
        pad +
        "; filler\r\n"
        "000000000000103a  mov rax, [rbp+8]\r\n"
        "000000000000103c  nop" +
        pad +
        "; filler\r\n"
        "000000000000103e  nop" +
        pad +
        "; filler\r\n"
        ";\r\n"
        "; Line=21 - Offset=2\r\n"
        "; ------------------\r\n"
        "0000000000001040  nop" +
        pad + "; filler  ; <-- EXCEPTION\r\n" + "0000000000001042  nop" + pad +
        "; filler\r\n"
        "0000000000001044  nop" +
        pad +
        "; filler\r\n"
        "0000000000001046  nop" +
        pad +
        "; filler\r\n"
        "0000000000001048  ret\r\n";
    EXPECT_EQ(section.text, expected);
    EXPECT_EQ(
        section.caption,
        "Assembler Information:\r\n" +
            std::string(
                std::string("0000000000001040  nop" + pad + "; filler  ; <-- EXCEPTION").size(),
                '-'));
}

TEST(AssemblerSection, KeepsAtMostTenInstructionsOnEachSide) {
    // One procedure everywhere and no return: 10 before, the exception, 10 after.
    class Flat : public FakeCode {
        std::uint8_t FirstByte(std::uint64_t) const override { return 0x90; }
        std::optional<CodeLocation> Resolve(std::uint64_t) const override { return std::nullopt; }
    } code;
    const std::string text = AssemblerSectionText(0x1040, code, DefaultReportText).text;
    // 0x1040 minus ten 2-byte instructions is 0x102c and plus ten is 0x1054, giving 21 lines in
    // all.
    EXPECT_TRUE(text.starts_with("000000000000102c  ")) << text;
    EXPECT_TRUE(text.ends_with("0000000000001054  nop" + std::string(15, ' ') + "; filler\r\n"))
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
}

TEST(AssemblerSection, IsEmptyWhenTheAddressCannotBeRead) {
    const FakeCode code;
    // 0x10fe is the last even address inside the fake code.
    const AssemblerSection section = AssemblerSectionText(0x10fe, code, DefaultReportText);
    EXPECT_EQ(section.caption, "");
    EXPECT_EQ(section.text, "");
}

}  // namespace
}  // namespace rudevudid::capture
