/*
 * Measures one x86 instruction without interpreting it. MeasureInstruction runs a Measurer over a
 * ByteReader capped at the smaller of the input size and 15 bytes. The Measurer reads prefixes,
 * then the opcode (legacy escapes, VEX, EVEX or XOP), then whatever the opcode table's letter says
 * follows it. It writes each part's offset and size straight into the caller's InstructionShape.
 * Undefined opcodes stop measuring but keep the bytes consumed so far. Running out of bytes marks
 * the instruction cut off, and Finish then discards every field but the length.
 */
#include "reporter/x86/instruction_length.h"

#include <algorithm>

#include "reporter/x86/opcode_tables.h"

namespace rudevudid::capture {
namespace {

using delivery::k0FMap;
using delivery::kOneByteMap;

// What follows an opcode of the VEX and EVEX maps: a ModR/M byte, and an imm8 for the opcodes
// that the 0F map marks (shifts by immediate, compares, inserts and extracts of words, shuffles)
// and for every opcode of the 0F 3A map.
char VexFollows(std::uint8_t map, std::uint8_t opcode) {
    // Gives 'B' (ModR/M then imm8) or 'm' (ModR/M only), letters that ReadOperands understands.
    // Every map other than 0F and 0F 3A, including EVEX maps 5 and 6, gets 'm'.
    bool immediate =
        map == kMap0F3A || (map == kMap0F && (k0FMap[opcode].flags & delivery::kVexImmediate));
    return immediate ? 'B' : 'm';
}

// Reads bytes of one instruction without ever going past the input or past 15 bytes.
class ByteReader {
  public:
    // Peek, Next and Skip do no checking of their own, so every read must follow a Has call that
    // covers it. The 15-byte cap lets an endless run of prefixes end in a failed Has rather than a
    // read past the limit.
    ByteReader(const std::uint8_t* code, std::size_t available)
        : code_(code), limit_(std::min(available, kMaxInstructionLength)) {}

    bool Has(std::size_t count) const { return position_ + count <= limit_; }
    std::uint8_t Peek(std::size_t ahead = 0) const { return code_[position_ + ahead]; }
    std::uint8_t Next() { return code_[position_++]; }
    void Skip(std::size_t count) { position_ += count; }
    std::size_t Position() const { return position_; }
    std::size_t Limit() const { return limit_; }

  private:
    const std::uint8_t* code_;
    std::size_t limit_;
    std::size_t position_ = 0;
};

bool IsLegacyPrefix(std::uint8_t byte) {
    switch (byte) {
        case 0x26:
        case 0x2E:
        case 0x36:
        case 0x3E:
        case 0x64:
        case 0x65:
        case 0x66:
        case 0x67:
        case 0xF0:
        case 0xF2:
        case 0xF3:
            return true;
        default:
            return false;
    }
}

// Only segment overrides reach the default branch, because callers pass bytes that IsLegacyPrefix
// accepted. When several segment overrides appear, the last one wins.
void RecordPrefix(std::uint8_t byte, InstructionShape& shape) {
    switch (byte) {
        case 0x66:
            shape.operandSizePrefix = true;
            break;
        case 0x67:
            shape.addressSizePrefix = true;
            break;
        case 0xF0:
            shape.lockPrefix = true;
            break;
        case 0xF2:
            shape.repnePrefix = true;
            shape.lastRepPrefix = byte;
            break;
        case 0xF3:
            shape.repPrefix = true;
            shape.lastRepPrefix = byte;
            break;
        default:
            shape.segmentPrefix = byte;
            break;
    }
}

class Measurer {
  public:
    // Fills `shape` in place: the caller's result, so nothing is copied on the way out.
    Measurer(const std::uint8_t* code, std::size_t available, CodeMode mode,
             InstructionShape& shape)
        : reader_(code, available), mode_(mode), shape_(shape) {}

    void Run() {
        // With no bytes the shape keeps its defaults: length 0, valid false.
        if (reader_.Limit() == 0) {
            return;
        }
        // These return false only through Fail, when input ran out. An undefined opcode instead
        // clears valid_ and returns true, so its length still covers the prefixes and opcode bytes
        // read.
        if (!ReadPrefixes() || !ReadOpcode()) {
            Finish(false);
            return;
        }
        Finish(valid_);
    }

  private:
    bool Is64() const { return mode_ == CodeMode::Bits64; }

    void Finish(bool valid) {
        shape_.valid = valid;
        shape_.length = static_cast<std::uint8_t>(std::max<std::size_t>(reader_.Position(), 1));
        // Example: available 3 with bytes E8 x x. The call's rel32 fails Has(4), so length is 3
        // and valid is false. A run of 15 prefixes also lands here, giving a length of 15.
        if (!valid && cutOff_) {
            // Everything that is there belongs to the cut-off instruction; none of its parts
            // can be trusted.
            shape_ = InstructionShape{};
            shape_.length = static_cast<std::uint8_t>(reader_.Limit());
        }
    }

    bool Fail() {
        cutOff_ = true;
        return false;
    }

    bool ReadPrefixes() {
        // Each legacy prefix clears rex. In 48 66 8B C0 the REX byte is therefore dropped, while
        // 66 48 8B C0 keeps it.
        while (true) {
            if (!reader_.Has(1)) {
                return Fail();
            }
            std::uint8_t byte = reader_.Peek();
            if (IsLegacyPrefix(byte)) {
                RecordPrefix(byte, shape_);
                shape_.rex = 0;  // a REX byte counts only right before the opcode
                reader_.Skip(1);
            } else if (Is64() && (byte & 0xF0) == 0x40) {
                shape_.rex = byte;
                reader_.Skip(1);
            } else {
                break;
            }
        }
        bool rexW = (shape_.rex & 0x08) != 0;
        // REX.W outranks 66. For 66 48 the operand size is 8; for 66 alone it is 2.
        shape_.operandSize = rexW ? 8 : (shape_.operandSizePrefix ? 2 : 4);
        if (Is64()) {
            shape_.addressSize = shape_.addressSizePrefix ? 4 : 8;
        } else {
            shape_.addressSize = shape_.addressSizePrefix ? 2 : 4;
        }
        return true;
    }

    bool TakeOpcode(std::uint8_t map) {
        if (!reader_.Has(1)) {
            return Fail();
        }
        shape_.map = map;
        // The offset recorded is the opcode byte's own, so escape bytes read earlier sit before
        // it.
        shape_.opcodeOffset = static_cast<std::uint8_t>(reader_.Position());
        shape_.opcode = reader_.Next();
        return true;
    }

    bool ReadOpcode() {
        if (!reader_.Has(1)) {
            return Fail();
        }
        std::uint8_t first = reader_.Peek();
        // VEX (C4, C5), EVEX (62) and XOP (8F) in 32-bit mode only when the next byte could
        // not be a ModR/M byte of the old instruction (les, lds, bound: memory forms only; pop:
        // reg field 0).
        if (first == 0xC4 || first == 0xC5 || first == 0x62 || first == 0x8F) {
            // Two bytes are needed to tell the new encodings from the old opcodes. In 32-bit mode,
            // C4 with next byte 0x45 (mod 1) stays les, while C4 C5 is VEX. For 8F, the low five
            // bits of the next byte decide: 8F C0 gives 0, which is pop, and 8F E8 gives 8, which
            // is XOP.
            if (!reader_.Has(2)) {
                return Fail();
            }
            std::uint8_t next = reader_.Peek(1);
            bool registerForm = (next & 0xC0) == 0xC0;
            if (first == 0x8F) {
                if ((next & 0x1F) >= 8) {
                    return ReadXop();
                }
            } else if (Is64() || registerForm) {
                return first == 0x62 ? ReadEvex() : ReadVex(first);
            }
        }
        if (!TakeOpcode(kMapOneByte)) {
            return false;
        }
        const delivery::OpcodeEntry& entry = kOneByteMap[shape_.opcode];
        // The opcode byte counts toward the length, but the instruction is marked invalid.
        if (Is64() && (entry.flags & delivery::k32BitOnly)) {
            valid_ = false;
            return true;
        }
        // 'E' is the 0F escape; 0F 38 and 0F 3A then add a third opcode byte with a fixed operand
        // layout.
        if (entry.follows != 'E') {
            return ReadOperands(entry.follows);
        }
        if (!TakeOpcode(kMap0F)) {
            return false;
        }
        if (shape_.opcode == 0x38) {
            return TakeOpcode(kMap0F38) && ReadOperands('m');
        }
        if (shape_.opcode == 0x3A) {
            return TakeOpcode(kMap0F3A) && ReadOperands('B');
        }
        return ReadOperands(k0FMap[shape_.opcode].follows);
    }

    // The register extension bits and vector fields shared by VEX, EVEX and XOP.
    bool ReadVex(std::uint8_t first) {
        // prefixBytes counts the lead byte too: C5 plus one byte, or C4 plus two.
        std::size_t prefixBytes = first == 0xC5 ? 2 : 3;
        if (!reader_.Has(prefixBytes)) {
            return Fail();
        }
        reader_.Skip(1);
        shape_.encoding = OpcodeEncoding::Vex;
        std::uint8_t map = kMap0F;
        std::uint8_t last;
        if (first == 0xC5) {
            last = reader_.Next();
            // The two-byte form carries only R, stored inverted, and it lands at 0x04 in the REX
            // layout.
            shape_.vexRex = (last & 0x80) ? 0 : 0x04;
        } else {
            std::uint8_t middle = reader_.Next();
            last = reader_.Next();
            // Example: middle 0xE1 inverts to 0x1E; shifted right by 5 that gives 0, so no R, X or
            // B extension, and map 1 (0F).
            shape_.vexRex =
                static_cast<std::uint8_t>(((~middle >> 5) & 0x07) | ((last >> 4) & 0x08));
            map = middle & 0x1F;
        }
        // vvvv is stored inverted: a last byte of 0x78 names register 0.
        shape_.vexRegister = static_cast<std::uint8_t>((~last >> 3) & 0x0F);
        shape_.vexLength = (last >> 2) & 0x01;
        shape_.vexImpliedPrefix = last & 0x03;
        ApplyVexWidth();
        if (!TakeOpcode(map)) {
            return false;
        }
        // The opcode byte is still taken, so the length reaches it even for a map that VEX leaves
        // undefined.
        if (map < kMap0F || map > kMap0F3A) {
            valid_ = false;
            return true;
        }
        if (map == kMap0F && shape_.opcode == 0x77) {
            return true;  // vzeroupper and vzeroall have no operands
        }
        return ReadOperands(VexFollows(map, shape_.opcode));
    }

    bool ReadEvex() {
        // Four bytes: 62 followed by P0, P1 and P2.
        if (!reader_.Has(4)) {
            return Fail();
        }
        reader_.Skip(1);
        shape_.encoding = OpcodeEncoding::Evex;
        std::uint8_t p0 = reader_.Next();
        std::uint8_t p1 = reader_.Next();
        std::uint8_t p2 = reader_.Next();
        // R X B and R' are stored inverted; R' and V' reach registers 16 to 31.
        shape_.vexRex = static_cast<std::uint8_t>(((~p0 >> 5) & 0x07) | ((p1 >> 4) & 0x08));
        // V' (bit 3 of P2) is stored inverted, so a clear bit adds 16 to the register number.
        shape_.vexRegister =
            static_cast<std::uint8_t>(((~p1 >> 3) & 0x0F) | ((p2 & 0x08) ? 0 : 0x10));
        shape_.vexImpliedPrefix = p1 & 0x03;
        shape_.vexLength = (p2 >> 5) & 0x03;
        shape_.evexBroadcast = (p2 & 0x10) != 0;
        shape_.evexZeroing = (p2 & 0x80) != 0;
        shape_.evexMask = p2 & 0x07;
        shape_.evexHighRegister = (p0 & 0x10) == 0;
        ApplyVexWidth();
        std::uint8_t map = p0 & 0x07;
        if (!TakeOpcode(map)) {
            return false;
        }
        // Maps 0, 4 and 7 are rejected after the opcode byte is counted. Maps 5 and 6 are measured
        // with a ModR/M byte only.
        if (map == 0 || map == 4 || map == 7) {
            valid_ = false;
            return true;
        }
        return ReadOperands(VexFollows(map, shape_.opcode));
    }

    bool ReadXop() {
        if (!reader_.Has(3)) {
            return Fail();
        }
        reader_.Skip(1);
        shape_.encoding = OpcodeEncoding::Xop;
        std::uint8_t middle = reader_.Next();
        std::uint8_t last = reader_.Next();
        shape_.vexRex = static_cast<std::uint8_t>(((~middle >> 5) & 0x07) | ((last >> 4) & 0x08));
        shape_.vexRegister = static_cast<std::uint8_t>((~last >> 3) & 0x0F);
        shape_.vexLength = (last >> 2) & 0x01;
        shape_.vexImpliedPrefix = last & 0x03;
        ApplyVexWidth();
        std::uint8_t map = middle & 0x1F;
        if (!TakeOpcode(map)) {
            return false;
        }
        // XOP always has a ModR/M byte. Map 8 adds an imm8, map A an imm32 and map 9 nothing. Any
        // other map is marked invalid after the ModR/M byte is counted.
        if (!ReadModrm(false)) {
            return false;
        }
        if (map == kMapXop8) {
            return ReadImmediate(1);
        }
        if (map == kMapXopA) {
            return ReadImmediate(4);
        }
        valid_ = map == kMapXop9;
        return true;
    }

    // Without W, the size is 4 except in 32-bit code with a 66 prefix, where ReadPrefixes' size of
    // 2 is kept.
    void ApplyVexWidth() {
        if (shape_.vexRex & 0x08) {
            shape_.operandSize = 8;
        } else if (Is64() || !shape_.operandSizePrefix) {
            shape_.operandSize = 4;
        }
    }

    bool ReadModrm(bool alwaysRegister) {
        if (!reader_.Has(1)) {
            return Fail();
        }
        shape_.hasModrm = true;
        shape_.modrmOffset = static_cast<std::uint8_t>(reader_.Position());
        shape_.modrm = reader_.Next();
        std::uint8_t mod = shape_.modrm >> 6;
        std::uint8_t rm = shape_.modrm & 0x07;
        // alwaysRegister treats any mod as the register form, so no SIB or displacement is read.
        if (mod == 3 || alwaysRegister) {
            return true;
        }
        std::uint8_t displacement = 0;
        // In 16-bit addressing, mod 1 takes disp8 and mod 2 takes disp16. mod 0 with rm 6 also
        // takes disp16, as a direct address.
        if (shape_.addressSize == 2) {
            if (mod == 1) {
                displacement = 1;
            } else if (mod == 2 || rm == 6) {
                displacement = 2;
            }
        } else {
            // Example: ModR/M 44 (mod 1, rm 4) reads a SIB byte then a disp8. ModR/M 05 in 64-bit
            // code reads a disp32 and is RIP-relative. The mod 1 and mod 2 checks come last so
            // they override the mod 0 cases.
            if (rm == 4) {
                if (!reader_.Has(1)) {
                    return Fail();
                }
                shape_.hasSib = true;
                shape_.sib = reader_.Next();
                if (mod == 0 && (shape_.sib & 0x07) == 5) {
                    displacement = 4;
                }
            } else if (mod == 0 && rm == 5) {
                displacement = 4;
                shape_.ripRelative = Is64();
            }
            if (mod == 1) {
                displacement = 1;
            } else if (mod == 2) {
                displacement = 4;
            }
        }
        if (displacement != 0) {
            if (!reader_.Has(displacement)) {
                return Fail();
            }
            shape_.displacementOffset = static_cast<std::uint8_t>(reader_.Position());
            shape_.displacementSize = displacement;
            reader_.Skip(displacement);
        }
        return true;
    }

    bool ReadImmediate(std::uint8_t size, std::uint8_t secondSize = 0) {
        // Both immediates are checked together, so a cut-off second immediate leaves neither
        // recorded. The second one follows the first directly.
        if (!reader_.Has(size + secondSize)) {
            return Fail();
        }
        shape_.immediateOffset = static_cast<std::uint8_t>(reader_.Position());
        shape_.immediateSize = size;
        shape_.secondImmediateSize = secondSize;
        reader_.Skip(size + secondSize);
        return true;
    }

    bool ReadBranch(std::uint8_t size, RelativeBranch branch) {
        shape_.branch = branch;
        return ReadImmediate(size);
    }

    // Also the size of a near branch's displacement: a 66 prefix without REX.W makes it rel16 in
    // 64-bit mode too, as on the processors of this machine's maker and in GNU objdump.
    std::uint8_t SizeZ() const { return shape_.operandSize == 2 ? 2 : 4; }

    RelativeBranch ShortBranchKind() const {
        // EB is the unconditional short jump; every other 'j' opcode is recorded as conditional.
        return shape_.opcode == 0xEB ? RelativeBranch::Jump : RelativeBranch::ConditionalJump;
    }

    RelativeBranch NearBranchKind() const {
        // Near branches in the 0F map are conditional. In the one-byte map E8 is the call and any
        // other is a jump.
        if (shape_.map == kMap0F) {
            return RelativeBranch::ConditionalJump;
        }
        return shape_.opcode == 0xE8 ? RelativeBranch::Call : RelativeBranch::Jump;
    }

    // Reads what an opcode map's letter says follows the opcode (opcode_tables.h).
    bool ReadOperands(char kind) {
        switch (kind) {
            case '.':
                return true;
            case 'x':
            case 'P':
                valid_ = false;
                return true;
            case 'm':
                return ReadModrm(false);
            // 'T' is a register-only form that is undefined in 64-bit code.
            case 'T':
                if (Is64()) {
                    valid_ = false;
                    return true;
                }
                return ReadModrm(true);
            case 'R':
                return ReadModrm(true);
            case 'Q':
                if (!ReadModrm(false)) {
                    return false;
                }
                // Two imm8 follow only with a 66 prefix, or when F2 was the last rep prefix;
                // otherwise the form has none.
                if (shape_.operandSizePrefix || shape_.lastRepPrefix == 0xF2) {
                    return ReadImmediate(1, 1);
                }
                return true;
            case 'b':
                return ReadImmediate(1);
            case 'w':
                return ReadImmediate(2);
            case 'z':
                return ReadImmediate(SizeZ());
            case 'v':
                return ReadImmediate(shape_.operandSize);
            case 'B':
                return ReadModrm(false) && ReadImmediate(1);
            case 'Z':
                if (!ReadModrm(false)) {
                    return false;
                }
                if (shape_.opcode == 0xC7 && shape_.modrm == 0xF8) {
                    // xbegin: the immediate is the abort handler's relative address.
                    return ReadBranch(SizeZ(), RelativeBranch::ConditionalJump);
                }
                return ReadImmediate(SizeZ());
            case 'G':
                if (!ReadModrm(false)) {
                    return false;
                }
                // Only reg fields 0 and 1 carry an immediate: one byte for F6, otherwise 2 or 4
                // bytes as SizeZ decides.
                if (((shape_.modrm >> 3) & 0x07) > 1) {
                    return true;
                }
                return ReadImmediate(shape_.opcode == 0xF6 ? 1 : SizeZ());
            case 'o':
                // The direct offset is as wide as the address: 8 bytes in 64-bit code without 67.
                return ReadImmediate(shape_.addressSize);
            case 'p':
                // A far pointer: the offset, then a 2-byte selector.
                return ReadImmediate(SizeZ(), 2);
            case 'e':
                return ReadImmediate(2, 1);
            case 'j':
                return ReadBranch(1, ShortBranchKind());
            case 'J':
                return ReadBranch(SizeZ(), NearBranchKind());
            case '3':
                // The 3DNow! opcode follows the operands.
                if (!ReadModrm(false)) {
                    return false;
                }
                if (!reader_.Has(1)) {
                    return Fail();
                }
                // The map and opcode are overwritten so that they name the trailing byte, not the
                // 0F that preceded the operands.
                shape_.map = kMap3DNow;
                shape_.opcodeOffset = static_cast<std::uint8_t>(reader_.Position());
                shape_.opcode = reader_.Next();
                return true;
            default:
                valid_ = false;
                return true;
        }
    }

    ByteReader reader_;
    CodeMode mode_;
    InstructionShape& shape_;
    // Cleared for undefined forms while measuring still goes on to count the bytes read.
    bool valid_ = true;
    // Set only by Fail; it tells Finish to keep nothing but the length.
    bool cutOff_ = false;
};

}  // namespace

InstructionShape MeasureInstruction(const std::uint8_t* code, std::size_t available,
                                    CodeMode mode) {
    // The Measurer fills this object in place, and it is returned by value.
    InstructionShape shape;
    Measurer(code, available, mode, shape).Run();
    return shape;
}

}  // namespace rudevudid::capture
