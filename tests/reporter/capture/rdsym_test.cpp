/*
 * Runs the rdsym tool as a shell command on the built emitdav program and checks its results. It
 * checks the one tab-separated line of eight fields printed per address, the exit status for bad
 * command lines, the reading of debug data stored into a copy of the program with and without a
 * password, and line numbers that agree with addr2line for at least 99 of every 100 sampled
 * addresses. Small helpers run commands through popen, split text, print hex, read the .text
 * bounds with libelf and find main's offset through ReadFunctionSymbols. Each test gets a fresh
 * folder under /tmp, which TearDown removes, and rdsym's standard error is sent there so only
 * standard output is collected.
 */
#include <gelf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reporter/capture/debug/elf_symbols.h"

namespace rudevudid::capture {
namespace {

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command line and collects its standard output.
CommandResult RunCommand(const std::string& command) {
    // The status stays -1 when popen fails or the command ends by a signal, so it never equals the
    // 0, 1 or 2 the tests expect.
    CommandResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[65536];
    // Reading continues until fread returns 0, and append takes the count, so output with zero
    // bytes is kept whole.
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status; only a normal exit yields an exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// getline yields no empty piece after a trailing separator: "a\nb\n" gives two parts, not three,
// and empty text gives none. Because of this, line counts below equal address counts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// Lower-case hex with no "0x" and no padding, e.g. 4096 gives "1000".
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// The [start, end) of emitdav's .text section (emitdav is position independent: addresses are
// offsets from its load base).
std::pair<std::uint64_t, std::uint64_t> TextSection() {
    // elf_version must be called before any other libelf call.
    elf_version(EV_CURRENT);
    const int descriptor = open(EMITDAV_PROGRAM, O_RDONLY);
    Elf* elf = elf_begin(descriptor, ELF_C_READ, nullptr);
    std::size_t names = 0;
    elf_getshdrstrndx(elf, &names);
    std::pair<std::uint64_t, std::uint64_t> text{0, 0};
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr;
         section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        gelf_getshdr(section, &header);
        // sh_name is an offset into the section-name string table, whose index elf_getshdrstrndx
        // found.
        if (std::string(elf_strptr(elf, names, header.sh_name)) == ".text") {
            text = {header.sh_addr, header.sh_addr + header.sh_size};
        }
    }
    elf_end(elf);
    close(descriptor);
    return text;
}

class RdsymTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern holds the created folder's name
        // afterwards.
        char pattern[] = "/tmp/rdsym_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Rdsym(const std::string& arguments) {
        // Builds a shell line without running it. Standard error goes to a file in the folder, so
        // RunCommand, which reads only standard output, sees rdsym's results alone.
        return std::string(RDSYM_PROGRAM) + " " + arguments + " 2>" + (folder_ / "stderr").string();
    }

    std::filesystem::path folder_;
};

// Declared ahead because the first test uses it before its definition below.
std::uint64_t MainOffset();

TEST_F(RdsymTest, PrintsOneTabSeparatedLinePerAddress) {
    const std::uint64_t main = MainOffset();
    ASSERT_NE(main, 0u);
    const CommandResult run =
        RunCommand(Rdsym(std::string(EMITDAV_PROGRAM) + " " + Hex(main) + " 0x7fffffff0000"));
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = Split(run.output, '\n');
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> fields = Split(lines[0], '\t');
    ASSERT_EQ(fields.size(), 8u);
    // Addresses are printed as 16 hex digits with leading zeros.
    EXPECT_EQ(fields[0].size(), 16u);
    EXPECT_EQ(std::stoull(fields[0], nullptr, 16), main);
    EXPECT_EQ(fields[1], "emitdav");
    EXPECT_EQ(fields[2], "main.cpp");
    EXPECT_EQ(fields[3], "");
    EXPECT_EQ(fields[4], "main");
    EXPECT_GT(std::stoi(fields[5]), 0);
    EXPECT_EQ(fields[7], "own");  // emitdav carries its line tables in its stored block
    // An unresolved address keeps the module name, leaves the text fields empty, prints 0 for both
    // numbers and names "none" as its source.
    EXPECT_EQ(lines[1], "00007fffffff0000\temitdav\t\t\t\t0\t0\tnone");

    const CommandResult symtab =
        RunCommand(Rdsym(std::string("--source=symtab ") + EMITDAV_PROGRAM + " " + Hex(main + 1)));
    // The expected address is Hex padded to 16 digits; e.g. "113a" becomes twelve zeros followed
    // by "113a".
    EXPECT_EQ(symtab.output, Hex(main + 1).insert(0, 16 - Hex(main + 1).size(), '0') +
                                 "\temitdav\t\t\tmain\t0\t0\tsymtab\n");
}

TEST_F(RdsymTest, RejectsBadCommandLines) {
    struct Case {
        const char* arguments;
        int status;
    };
    // Exit status 2 covers command lines rdsym cannot parse: no arguments, a program with no
    // address, an unknown source or an unknown option. Status 1 covers a missing program or debug
    // data, or a bad address.
    static constexpr Case kCases[] = {
        {"", 2},
        {EMITDAV_PROGRAM, 2},
        {"--source=map " EMITDAV_PROGRAM " 10", 2},
        {"--verbose " EMITDAV_PROGRAM " 10", 2},
        {"/nonexistent/program 10", 1},
        {"--debug-data=/nonexistent " EMITDAV_PROGRAM " 10", 1},
        {EMITDAV_PROGRAM " xyz 10", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(RunCommand(Rdsym(c.arguments)).status, c.status);
    }
    // A bad address does not stop the good ones.
    EXPECT_EQ(Split(RunCommand(Rdsym(EMITDAV_PROGRAM " xyz 10")).output, '\n').size(), 1u);
}

std::uint64_t MainOffset() {
    // Reads the full symbol table with a base of 0, so addresses are offsets within the program.
    // Returns 0 when no function is named main, which the first test rejects.
    auto symbols = ReadFunctionSymbols(EMITDAV_PROGRAM, SymbolTable::Full, 0);
    for (const TRurudoFunctionInfo& function : symbols->functions()) {
        if (function.name == "main") {
            return function.address;
        }
    }
    return 0;
}

TEST_F(RdsymTest, ReadsOwnDebugDataFromTheStoredBlock) {
    const std::string program = (folder_ / "program").string();
    const std::string data = (folder_ / "program.rdd").string();
    const std::string main = Hex(MainOffset());
    struct Case {
        const char* name;
        const char* buildPassword;  // empty: names stored as they are
        const char* readPassword;   // nullptr: none given
        bool readable;
    };
    static constexpr Case kCases[] = {
        {"unprotected", "", nullptr, true},
        {"protected, right password", "secret", "secret", true},
        {"protected, no password", "secret", nullptr, false},
        {"protected, wrong password", "secret", "guess", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string password = c.buildPassword;
        // The program is copied afresh for each case, so a block stored in one case never carries
        // into the next.
        ASSERT_EQ(RunCommand("cp " + std::string(EMITDAV_PROGRAM) + " " + program).status, 0);
        // rddebugdata builds debug data from the copy, and rdstore writes it into the copy. When a
        // password is set, the same one goes to both.
        ASSERT_EQ(RunCommand(std::string(RDDEBUGDATA_PROGRAM) +
                             (password.empty() ? "" : " --password " + password) + " " + program +
                             " " + data)
                      .status,
                  0);
        ASSERT_EQ(
            RunCommand(std::string(RDSTORE_PROGRAM) + " --debug-data " + data +
                       (password.empty() ? "" : " --debug-password " + password) + " " + program)
                .status,
            0);
        const std::string options =
            c.readPassword != nullptr ? std::string("--password=") + c.readPassword + " " : "";
        // Even with a missing or wrong password rdsym exits 0 and prints all eight fields; only
        // the names are unreadable.
        const CommandResult run =
            RunCommand(Rdsym("--source=own " + options + program + " " + main));
        ASSERT_EQ(run.status, 0);
        const std::vector<std::string> fields = Split(Split(run.output, '\n')[0], '\t');
        ASSERT_EQ(fields.size(), 8u);
        EXPECT_EQ(fields[7], "own");
        EXPECT_GT(std::stoi(fields[5]), 0);
        if (c.readable) {
            EXPECT_EQ(fields[2], "main.cpp");
            EXPECT_EQ(fields[4], "main");
        } else {
            // "?" and the Base64 text of the protected bytes.
            EXPECT_EQ(fields[2].substr(0, 1), "?");
            EXPECT_EQ(fields[4].substr(0, 1), "?");
            // Makes sure the protected name is not simply the plain name behind a "?".
            EXPECT_NE(fields[4], "?main");
        }
    }
}

// The line addr2line gives for the outermost frame of each address (0 when it knows none).
std::map<std::uint64_t, int> Addr2lineLines(const std::vector<std::uint64_t>& addresses) {
    // -f prints function names, -C demangles, -i adds inlined callers and -a prints each address
    // first. The parser relies on those "0x" address lines to know which address the following
    // pairs belong to.
    std::string command = std::string("addr2line -f -C -i -a -e ") + EMITDAV_PROGRAM;
    for (std::uint64_t address : addresses) {
        command += " 0x" + Hex(address);
    }
    std::map<std::uint64_t, int> lines;
    std::uint64_t current = 0;
    const std::vector<std::string> output = Split(RunCommand(command).output, '\n');
    for (std::size_t i = 0; i < output.size(); ++i) {
        // rfind with a start of 0 only tests for a prefix.
        if (output[i].rfind("0x", 0) == 0) {
            current = std::stoull(output[i], nullptr, 16);
            continue;
        }
        // A function line, then its "file:line" with an optional " (discriminator n)".
        if (++i >= output.size()) {
            break;
        }
        const std::string location = Split(output[i], ' ')[0];
        // Takes the text after the last colon, e.g. "main.cpp:42" gives 42; "?" or nothing means
        // no line and is stored as 0.
        const std::string line = location.substr(location.rfind(':') + 1);
        lines[current] = line.empty() || line == "?" ? 0 : std::stoi(line);
    }
    return lines;
}

TEST_F(RdsymTest, AgreesWithAddr2lineOnTheLinesOfEmitdav) {
    const auto [start, end] = TextSection();
    ASSERT_LT(start, end);
    constexpr int kCount = 1000;
    std::vector<std::uint64_t> addresses;
    std::string list;
    for (int i = 0; i < kCount; ++i) {
        // Spreads the samples evenly by multiplying before dividing: with a section of 0x2000
        // bytes the i-th address is start plus 8192*i/1000, rounded down.
        addresses.push_back(start + (end - start) * i / kCount);
        list += " " + Hex(addresses.back());
    }
    const std::map<std::uint64_t, int> expected = Addr2lineLines(addresses);
    // The map has one key per address, so an equal size means every sampled address is distinct
    // and got an answer.
    ASSERT_EQ(expected.size(), addresses.size());

    const std::string data = (folder_ / "emitdav.rdd").string();
    ASSERT_EQ(
        RunCommand(std::string(RDDEBUGDATA_PROGRAM) + " " + EMITDAV_PROGRAM + " " + data).status,
        0);
    // The DWARF reader and rdsym's own format are both checked against the same addr2line lines
    // and the same debug data.
    for (const std::string source : {"dwarf", "own"}) {
        SCOPED_TRACE(source);
        const CommandResult run = RunCommand(
            Rdsym("--source=" + source + " --debug-data=" + data + " " + EMITDAV_PROGRAM + list));
        ASSERT_EQ(run.status, 0);
        int agreeing = 0;
        for (const std::string& line : Split(run.output, '\n')) {
            const std::vector<std::string> fields = Split(line, '\t');
            ASSERT_GE(fields.size(), 6u);
            const std::uint64_t address = std::stoull(fields[0], nullptr, 16);
            // at() throws for an address that was not asked for, which fails the test.
            if (expected.at(address) == std::stoi(fields[5])) {
                ++agreeing;
            } else {
                std::printf("disagreement: addr2line %d, rdsym %s\n", expected.at(address),
                            line.c_str());
            }
        }
        std::printf("%s: %d of %d lines agree with addr2line\n", source.c_str(), agreeing, kCount);
        // 1000*99/100 = 990, so up to ten disagreements pass; each one is printed above.
        EXPECT_GE(agreeing, kCount * 99 / 100);
    }
}

}  // namespace
}  // namespace rudevudid::capture
