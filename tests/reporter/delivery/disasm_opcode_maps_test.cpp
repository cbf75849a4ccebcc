// The one-byte and 0F maps serve two readers: the length decoder takes each opcode's letter, the
// formatter its template. Both halves of an entry must tell the same instruction: a letter that
// leaves out an immediate that the template writes makes the form unreachable (always data), a
// letter that counts an immediate that the template does not write hides bytes of the listing.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reporter/x86/dis_asm.h"
#include "reporter/x86/opcode_tables.h"

namespace rudevudid::delivery {
namespace {

struct Map {
    const char* name;
    const OpcodeEntry* entries;
    std::vector<std::uint8_t> escape;
};

// The opcode's bytes with each ModR/M register field in a memory and a register form, after no
// prefix or one that picks another form, in both modes, and distinct bytes after them.
struct Encoding {
    CodeMode mode;
    std::vector<std::uint8_t> bytes;
};

std::vector<Encoding> EncodingsOf(const Map& map, int opcode) {
    std::vector<Encoding> encodings;
    for (CodeMode mode : {CodeMode::Bits64, CodeMode::Bits32}) {
        for (int prefix : {0x00, 0x66, 0xF2, 0xF3}) {
            for (int reg = 0; reg < 8; ++reg) {
                for (int modrm : {0x03 | reg << 3, 0xC1 | reg << 3}) {
                    Encoding encoding{mode, {}};
                    if (prefix != 0) {
                        encoding.bytes.push_back(static_cast<std::uint8_t>(prefix));
                    }
                    encoding.bytes.insert(encoding.bytes.end(), map.escape.begin(),
                                          map.escape.end());
                    encoding.bytes.push_back(static_cast<std::uint8_t>(opcode));
                    encoding.bytes.push_back(static_cast<std::uint8_t>(modrm));
                    for (std::uint8_t byte = 0x11; byte <= 0x99; byte += 0x11) {
                        encoding.bytes.push_back(byte);
                    }
                    encodings.push_back(encoding);
                }
            }
        }
    }
    return encodings;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

TEST(DisasmOpcodeMaps, LettersAndTemplatesTellTheSameInstruction) {
    const Map maps[] = {{"one-byte", kOneByteMap, {}}, {"0F", k0FMap, {0x0F}}};
    for (const Map& map : maps) {
        for (int opcode = 0; opcode < 256; ++opcode) {
            if (!map.entries[opcode].form.Defined()) {
                continue;
            }
            char name[32];
            std::snprintf(name, sizeof name, "%s map, opcode %02X", map.name, opcode);
            SCOPED_TRACE(name);
            bool written = false;
            for (const Encoding& encoding : EncodingsOf(map, opcode)) {
                TDisAsm decoder(encoding.mode);
                std::string text;
                decoder.Decode(encoding.bytes.data(), encoding.bytes.size(), 0x401000, text);
                if (text.starts_with("DB ")) {
                    continue;
                }
                written = true;
                capture::InstructionShape shape = capture::MeasureInstruction(
                    encoding.bytes.data(), encoding.bytes.size(), encoding.mode);
                int immediates = shape.immediateSize + shape.secondImmediateSize;
                for (int i = 0; i < immediates; ++i) {
                    std::vector<std::uint8_t> changed = encoding.bytes;
                    changed[shape.immediateOffset + i] ^= 0x5A;
                    std::string changedText;
                    decoder.Decode(changed.data(), changed.size(), 0x401000, changedText);
                    EXPECT_NE(changedText, text)
                        << Hex(encoding.bytes) << ": immediate byte " << i << " is not written";
                }
            }
            EXPECT_TRUE(written) << "the template is never written";
        }
    }
}

}  // namespace
}  // namespace rudevudid::delivery
