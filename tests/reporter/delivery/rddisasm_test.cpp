// The rddisasm tool of this build, run as its users run it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Finds the build tree's root by dropping four trailing components from this test's own executable
// path, so /b/tests/reporter/delivery/rddisasm_test becomes /b. If readlink fails, size is -1 and
// the string stays empty. Each rfind then gives npos and substr keeps the empty string, so the
// result is empty.
std::string BuildFolder() {
    char path[4096];
    ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, size > 0 ? size : 0);
    // The test runs from tests/reporter/delivery of the build tree.
    for (int level = 0; level < 4; ++level) {
        folder = folder.substr(0, folder.rfind('/'));
    }
    return folder;
}

std::string Tool() {
    return BuildFolder() + "/tools/reporter/rddisasm";
}

struct Result {
    std::string output;
    int status;
};

// Runs the command through the shell with standard error merged into the output, so usage and
// error text can be matched as well. The status is the exit code, or -1 when popen fails or the
// child did not exit normally, for instance when a signal ended it.
Result RunCommand(const std::string& command) {
    Result result{{}, -1};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, read);
    }
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(Rddisasm, DecodesHexadecimalBytes) {
    struct Case {
        const char* arguments;
        const char* output;
    };
    // Each case's whole output is compared verbatim. Together the cases show that --address takes
    // hex with or without 0x, that --32 narrows addresses to eight digits, and that --offset is
    // read as decimal: 010 starts at 0xA.
    const Case cases[] = {
        {"55 4889e5 c3",
         "0000000000000000  push    rbp\n"
         "0000000000000001  mov     rbp, rsp\n"
         "0000000000000004  ret\n"},
        {"--address 0x401000 74fe", "0000000000401000  jz      -$02\n"},
        {"--32 --address 401000 e8e4ffffff d6",
         "00401000  call    -$0000001C\n"
         "00401005  DB      $D6  //\n"},
        {"0x8b", "0000000000000000  DB      $8B  //\n"},
        {"--file /dev/zero --offset 010 --count 2",
         "000000000000000A  add     [rax], al\n"
         "000000000000000C  add     [rax], al\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments);
        Result result = RunCommand(Tool() + " " + test.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, test.output);
    }
}

TEST(Rddisasm, RefusesBadArguments) {
    // Every case must end with exit status 2 and print the usage line. Because RunCommand merges
    // standard error, it does not matter which stream carries the usage.
    const char* cases[] = {"",
                           "zz",
                           "123",
                           "--address",
                           "--address xyz 90",
                           "--file /nonexistent/file --count 1",
                           "--file /bin/sh",
                           "--count 3 90"};
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        Result result = RunCommand(Tool() + " " + arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.output.find("usage: rddisasm"), std::string::npos);
    }
}

// objdump's names for the condition codes and a few forms that the decoder names otherwise.
std::string CommonName(const std::string& objdumpName) {
    // Names missing from the map pass through unchanged, so only the listed spellings are
    // rewritten: "je" becomes "jz", while "call" stays "call".
    static const std::map<std::string, std::string> kNames = {
        {"je", "jz"},         {"jne", "jnz"},       {"jae", "jnb"},       {"ja", "jnbe"},
        {"jge", "jnl"},       {"jg", "jnle"},       {"sete", "setz"},     {"setne", "setnz"},
        {"setae", "setnb"},   {"seta", "setnbe"},   {"setge", "setnl"},   {"setg", "setnle"},
        {"cmove", "cmovz"},   {"cmovne", "cmovnz"}, {"cmovae", "cmovnb"}, {"cmova", "cmovnbe"},
        {"cmovge", "cmovnl"}, {"cmovg", "cmovnle"}, {"movabs", "mov"},
    };
    auto found = kNames.find(objdumpName);
    return found == kNames.end() ? objdumpName : found->second;
}

// Returns the first whitespace-separated word that is not one of the listed prefixes, so "rep stos
// QWORD PTR ..." gives "stos". Text made only of prefixes, or empty text, gives an empty string.
std::string FirstWordAfterPrefixes(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (word != "bnd" && word != "notrack" && word != "lock" && word != "rep" &&
            word != "repz" && word != "repnz" && word != "data16" && word != "cs" && word != "ds") {
            return word;
        }
    }
    return {};
}

// The tool's own main function, as objdump lists it and as the tool reads it from its file.
TEST(Rddisasm, ReadsAKnownFunctionAsObjdumpDoes) {
    std::string tool = Tool();
    Result sections = RunCommand("objdump -h " + tool);
    std::istringstream lines(sections.output);
    std::string line;
    unsigned long long textAddress = 0;
    unsigned long long textOffset = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index, name, size, vma, lma, offset;
        // objdump -h rows carry index, name, size, VMA, LMA and file offset in that order. Lines
        // with fewer fields fail the extraction and are skipped. Only the .text row sets both
        // values, and both are read as hex.
        if (fields >> index >> name >> size >> vma >> lma >> offset && name == ".text") {
            textAddress = std::stoull(vma, nullptr, 16);
            textOffset = std::stoull(offset, nullptr, 16);
        }
    }
    ASSERT_NE(textAddress, 0u);

    Result listing =
        RunCommand("objdump -d -M intel --no-show-raw-insn --disassemble=main " + tool);
    std::vector<std::pair<unsigned long long, std::string>> expected;
    std::istringstream listed(listing.output);
    while (std::getline(listed, line)) {
        char* end = nullptr;
        unsigned long long address = std::strtoull(line.c_str(), &end, 16);
        // Only instruction lines have an address followed directly by ':' and a tab. The "<main>:"
        // header has a space after its address and is skipped, and strtoull skips the leading
        // spaces that objdump indents with.
        if (end != line.c_str() && end[0] == ':' && end[1] == '\t') {
            std::string text = end + 2;
            // objdump writes the two-byte nop 66 90 as "xchg ax,ax".
            std::string name = text.find("xchg   ax,ax") != std::string::npos
                                   ? "nop"
                                   : CommonName(FirstWordAfterPrefixes(text));
            expected.emplace_back(address, name);
        }
    }
    ASSERT_GT(expected.size(), 20u);

    char arguments[200];
    // main's file offset is its address minus .text's address plus .text's file offset, written in
    // decimal as --offset expects. The address goes in hex without 0x, and --count asks for
    // exactly as many instructions as objdump listed.
    std::snprintf(arguments, sizeof arguments,
                  " --file %s --offset %llu --count %zu --address %llx", tool.c_str(),
                  expected[0].first - textAddress + textOffset, expected.size(), expected[0].first);
    Result decoded = RunCommand(tool + arguments);
    ASSERT_EQ(decoded.status, 0);
    std::istringstream output(decoded.output);
    for (const auto& [address, mnemonic] : expected) {
        ASSERT_TRUE(std::getline(output, line));
        SCOPED_TRACE(line);
        // The tool puts a 16-digit hex address first and the mnemonic from column 18, after two
        // spaces, as in the expected outputs of the first test.
        EXPECT_EQ(std::stoull(line.substr(0, 16), nullptr, 16), address);
        std::string ours = FirstWordAfterPrefixes(line.substr(18));
        // String instructions carry their operand size in the name here ("stosq" for objdump's
        // "stos QWORD PTR es:[rdi],rax").
        static const std::string kStringInstructions[] = {"movs", "stos", "lods", "scas", "cmps"};
        bool stringForm = std::find(std::begin(kStringInstructions), std::end(kStringInstructions),
                                    mnemonic) != std::end(kStringInstructions);
        if (stringForm) {
            // Only objdump's base name followed by exactly one more character is required; which
            // size letter it is goes unchecked.
            EXPECT_EQ(ours.substr(0, mnemonic.size()), mnemonic);
            EXPECT_EQ(ours.size(), mnemonic.size() + 1);
        } else {
            EXPECT_EQ(ours, mnemonic);
        }
    }
}

}  // namespace
