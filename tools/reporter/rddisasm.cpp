// rddisasm: decodes machine code given in hexadecimal or read from a file, one instruction a
// line, with the same decoder as the reports' assembler section.
//
//   rddisasm [--32] [--address A] HEX...
//   rddisasm [--32] [--address A] --file F --offset O --count N

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "reporter/x86/dis_asm.h"

namespace {

using rudevudid::delivery::CodeMode;
using rudevudid::delivery::TDisAsm;

// Also printed after every error message, and printed on its own for --help.
constexpr const char* kUsage =
    "usage: rddisasm [--32] [--address A] HEX...\n"
    "       rddisasm [--32] [--address A] --file F --offset O --count N\n"
    "Decodes x86-64 (or, with --32, 32-bit x86) machine code, one instruction a line.\n"
    "HEX is the bytes in hexadecimal (blanks and a 0x in front allowed); A is hexadecimal;\n"
    "O and N (the number of instructions) are decimal, or hexadecimal with 0x.\n";

// Every usage error returns 2, which main passes back as the exit status.
int Fail(const std::string& message) {
    std::cerr << "rddisasm: " << message << "\n" << kUsage;
    return 2;
}

// A number in `base`; with base 0, decimal, or hexadecimal after 0x (never octal: offsets
// are read with leading zeros as decimal).
std::optional<std::uint64_t> ParseNumber(const std::string& text, int base) {
    std::string digits = text;
    // A bare "0x" is not treated as a prefix, because it needs at least one character after the x.
    bool hexPrefix =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hexPrefix) {
        digits = digits.substr(2);
    }
    if (base == 0) {
        base = hexPrefix ? 16 : 10;
    } else if (hexPrefix && base != 16) {
        // A prefix is refused when the base is fixed to something other than 16.
        return std::nullopt;
    }
    // Requiring a hex digit first rejects signs and blanks that strtoull would otherwise accept.
    // For example, "-5" yields nullopt instead of a wrapped value. A bare "0x" stays "0x" and
    // fails at *end == 'x'.
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    // With base 10, a digit such as 'a' stops strtoull, and the *end check then rejects the text.
    // So "12a" fails, while "0x12a" is 298.
    unsigned long long value = std::strtoull(digits.c_str(), &end, base);
    if (errno != 0 || *end != 0) {
        return std::nullopt;
    }
    return value;
}

// Appends the bytes of one hexadecimal argument; false when it holds anything else.
bool AppendHexBytes(std::string text, std::vector<std::uint8_t>& bytes) {
    // The prefix is removed only once, at the start of the argument. An "0x" further in fails
    // because 'x' is not a hex digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text = text.substr(2);
    }
    std::string digits;
    // Blanks may separate the bytes anywhere, so "48 8b" and "488b" both give 0x48 0x8B.
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    // An odd count such as "488" is refused rather than guessing which nibble is missing.
    if (digits.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

void Print(const TDisAsm& decoder, const std::vector<std::uint8_t>& bytes, std::uint64_t address,
           std::size_t maxInstructions) {
    // In 32-bit mode, addresses print as 8 digits and are cut to 32 bits. For example, address
    // 0x401000 plus offset 3 prints as 00401003.
    int digits = decoder.Mode() == CodeMode::Bits32 ? 8 : 16;
    std::size_t offset = 0;
    std::string text;
    for (std::size_t count = 0; offset < bytes.size() && count < maxInstructions; ++count) {
        // Each instruction is decoded at its own address, and the loop advances by the returned
        // length until the bytes or the instruction count run out.
        std::size_t length =
            decoder.Decode(bytes.data() + offset, bytes.size() - offset, address + offset, text);
        std::printf("%0*llX  %s\n", digits,
                    static_cast<unsigned long long>((address + offset) &
                                                    (digits == 8 ? 0xFFFFFFFFull : ~0ull)),
                    text.c_str());
        offset += length;
    }
}

}  // namespace

// Options and hex arguments may come in any order, because the decoder is built only after
// parsing. Any argument that is not an option is taken as hex bytes, so an unknown option such as
// "--foo" fails as "not hexadecimal bytes".
int main(int argc, char** argv) {
    CodeMode mode = CodeMode::Bits64;
    std::optional<std::uint64_t> address;
    std::string file;
    std::optional<std::uint64_t> offset;
    std::optional<std::uint64_t> count;
    std::vector<std::uint8_t> bytes;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // On a missing value, Fail prints the message and nullopt lets the caller return 2.
        auto value = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                Fail(std::string(option) + " needs a value");
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (argument == "--32") {
            mode = CodeMode::Bits32;
        } else if (argument == "--address" || argument == "--file" || argument == "--offset" ||
                   argument == "--count") {
            std::optional<std::string> text = value(argument.c_str());
            if (!text) {
                return 2;
            }
            if (argument == "--file") {
                file = *text;
                continue;
            }
            std::optional<std::uint64_t> number =
                ParseNumber(*text, argument == "--address" ? 16 : 0);
            if (!number) {
                return Fail("not a number for " + argument + ": " + *text);
            }
            (argument == "--address" ? address : argument == "--offset" ? offset : count) = number;
        } else if (!AppendHexBytes(argument, bytes)) {
            return Fail("not hexadecimal bytes: " + argument);
        }
    }
    TDisAsm decoder(mode);
    // Without --file, the address defaults to 0, and the instruction limit is set to the number of
    // bytes.
    if (file.empty()) {
        if (offset || count) {
            return Fail("--offset and --count go with --file");
        }
        if (bytes.empty()) {
            return Fail("no bytes to decode");
        }
        Print(decoder, bytes, address.value_or(0), bytes.size());
        return 0;
    }
    if (!bytes.empty()) {
        return Fail("give either bytes or --file, not both");
    }
    if (!count) {
        return Fail("--file needs --count");
    }
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        return Fail("cannot open " + file);
    }
    input.seekg(static_cast<std::streamoff>(offset.value_or(0)));
    if (!input) {
        return Fail("offset beyond the end of " + file);
    }
    // No instruction is longer than 15 bytes.
    std::uint64_t wanted = std::min<std::uint64_t>(*count, 1u << 24) * 15;
    bytes.resize(wanted);
    input.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(wanted));
    // A file that ends early shrinks the buffer to the bytes actually read.
    bytes.resize(static_cast<std::size_t>(input.gcount()));
    // The address defaults to the file offset, so the printed addresses match positions in the
    // file.
    Print(decoder, bytes, address.value_or(offset.value_or(0)), *count);
    return 0;
}
