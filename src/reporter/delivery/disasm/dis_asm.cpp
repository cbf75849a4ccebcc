/*
 * Turns one x86 instruction into text for reports. Decode has capture::MeasureInstruction find the
 * instruction's length and parts. A short-lived Formatter then picks a template string, either
 * from the opcode tables or from its own special cases. It expands the template's mnemonic and
 * operand codes against the measured bytes, and joins prefix words, name and operands. A null or
 * empty template, or an operand that does not fit the encoding, gives empty text, and Decode then
 * writes the bytes as DB data. The decoder's optional callbacks receive each immediate, branch,
 * value and memory operand as it is formatted.
 */
#include "reporter/delivery/disasm/dis_asm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "reporter/delivery/disasm/opcode_tables.h"

namespace rudevudid::delivery {
namespace {

using capture::InstructionShape;
using capture::OpcodeEncoding;

// Indexed by register number with the REX or VEX extension bit already added, 0 to 15.
constexpr const char* kRegisters64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                          "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
constexpr const char* kRegisters32[16] = {"eax",  "ecx",  "edx",  "ebx", "esp",  "ebp",
                                          "esi",  "edi",  "r8d",  "r9d", "r10d", "r11d",
                                          "r12d", "r13d", "r14d", "r15d"};
constexpr const char* kRegisters16[16] = {"ax",   "cx",   "dx",   "bx",  "sp",   "bp",
                                          "si",   "di",   "r8w",  "r9w", "r10w", "r11w",
                                          "r12w", "r13w", "r14w", "r15w"};
// With any REX byte, byte registers 4 to 7 are spl to dil; without one they are ah to bh from the
// legacy table below. GeneralRegister chooses between them.
constexpr const char* kRegisters8[16] = {"al",   "cl",   "dl",   "bl",  "spl",  "bpl",
                                         "sil",  "dil",  "r8b",  "r9b", "r10b", "r11b",
                                         "r12b", "r13b", "r14b", "r15b"};
constexpr const char* kRegisters8Legacy[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
// Indexed by ModRM reg; 6 and 7 name no segment register, and an 'S' operand there makes the
// instruction data.
constexpr const char* kSegments[8] = {"es", "cs", "ss", "ds", "fs", "gs", nullptr, nullptr};
// The 16-bit addressing bases, by ModRM rm; mod 0 with rm 6 is a bare displacement instead, and
// FormatMemory handles that case first.
constexpr const char* k16BitBases[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

std::string Hex(std::uint64_t value, int digits) {
    char text[24];
    // Writes at least `digits` uppercase digits, and more when the value needs them; 24 characters
    // hold all 16 digits of any 64-bit value.
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// "+$" or "-$" and the magnitude in `digits` hexadecimal digits.
std::string SignedHex(std::int64_t value, int digits) {
    // Negating in unsigned arithmetic gives the lowest int64 its magnitude without overflow. For
    // example, -128 with 2 digits gives "-$80".
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
    return (value < 0 ? "-$" : "+$") + Hex(magnitude, digits);
}

std::string_view SegmentPrefixName(std::uint8_t prefix) {
    switch (prefix) {
        case 0x26:
            return "es";
        case 0x2E:
            return "cs";
        case 0x36:
            return "ss";
        case 0x3E:
            return "ds";
        case 0x64:
            return "fs";
        case 0x65:
            return "gs";
        default:
            return {};
    }
}

// The data form of an instruction: its bytes, and what follows becomes a comment.
std::string DataText(const std::uint8_t* code, std::size_t length) {
    // The padding makes the bytes start in column 8, as operands do in Compose; for instance,
    // bytes 12 34 give "DB      $12, $34  //".
    std::string text = "DB      ";
    for (std::size_t i = 0; i < length; ++i) {
        text += (i == 0 ? "$" : ", $") + Hex(code[i], 2);
    }
    return text + "  //";
}

// `size` is in bytes. Memory operands get a size word in Compose only when nothing else in the
// instruction shows the size.
struct Operand {
    std::string text;
    bool memory = false;
    int size = 0;
};

// Carries the state of one instruction: immediatesTaken_ and the *Used_ flags accumulate during a
// single Format call, so each instruction gets a new Formatter.
class Formatter {
  public:
    Formatter(const TDisAsm& decoder, const std::uint8_t* code, const InstructionShape& shape,
              std::uint64_t address)
        : decoder_(decoder), code_(code), shape_(shape), address_(address) {}

    // The text, or empty when the instruction is not defined (it is then written as data).
    std::string Format() {
        // An empty template is a hole in the tables and is treated as undefined, like a null one.
        const char* form = SelectTemplate();
        if (form == nullptr || *form == 0) {
            return {};
        }
        return Expand(form);
    }

  private:
    bool Is64() const { return decoder_.Mode() == CodeMode::Bits64; }
    bool Vex() const { return shape_.encoding != OpcodeEncoding::Legacy; }
    std::uint8_t Modrm() const { return shape_.modrm; }
    int Reg() const { return (shape_.modrm >> 3) & 0x07; }
    int Rm() const { return shape_.modrm & 0x07; }
    bool RegisterForm() const { return (shape_.modrm >> 6) == 3; }
    // VEX forms carry their extension bits in vexRex, and a legacy REX keeps them in its low four
    // bits, so both read alike. 8 is W, 4 extends reg, 2 extends the SIB index, and 1 extends rm
    // or base.
    std::uint8_t RexBits() const { return Vex() ? shape_.vexRex : (shape_.rex & 0x0F); }
    bool RexW() const { return (RexBits() & 0x08) != 0; }

    const char* SelectTemplate() {
        std::uint8_t opcode = shape_.opcode;
        if (shape_.encoding == OpcodeEncoding::Vex) {
            return SelectVexTemplate();
        }
        if (Vex()) {
            return nullptr;  // EVEX and XOP are written as data
        }
        switch (shape_.map) {
            case capture::kMapOneByte:
                return SelectOneByteTemplate(opcode);
            case capture::kMap0F:
                return Select0FTemplate(opcode);
            case capture::kMap0F38:
            case capture::kMap0F3A:
                // The 0F 38 and 0F 3A maps have only prefix-chosen forms.
                return SelectSseForm(FindSseTemplates(shape_.map, opcode), true);
            default:
                return nullptr;
        }
    }

    const char* SelectOneByteTemplate(std::uint8_t opcode) {
        // D8 to DF are the x87 escapes: register forms are looked up by the whole ModRM byte, and
        // memory forms by reg alone.
        if (opcode >= 0xD8 && opcode <= 0xDF) {
            int escape = opcode - 0xD8;
            return RegisterForm() ? FpuRegisterTemplate(escape, Modrm())
                                  : FpuMemoryTemplate(escape, Reg());
        }
        switch (opcode) {
            case 0x63:
                return Is64() ? "movsxd Gv,Ed" : kOneByteTemplates[opcode];
            case 0x90:
                // F3 90 is pause; marking the repeat as used keeps PrefixWords from writing a rep
                // before it.
                if (shape_.lastRepPrefix == 0xF3) {
                    repeatUsed_ = true;
                    return "pause";
                }
                // With REX.B the 'Z' operand becomes r8, so 90 is then a real exchange rather than
                // nop.
                return (RexBits() & 0x01) ? "xchg Zv,@eax" : "nop";
            case 0xC6:
            case 0xC7:
                // ModRM F8 under C6 and C7 selects the transaction forms; any other ModRM falls
                // through to the table.
                if (Modrm() == 0xF8) {
                    return opcode == 0xC6 ? "xabort Ib" : "xbegin Jzj";
                }
                break;
            case 0xE3:
                // The address size, not the operand size, decides which count register is named.
                return shape_.addressSize == 2   ? "jcxz Jbj"
                       : shape_.addressSize == 4 ? "jecxz Jbj"
                                                 : "jrcxz Jbj";
            default:
                break;
        }
        return kOneByteTemplates[opcode];
    }

    const char* Select0FTemplate(std::uint8_t opcode) {
        // Register forms of 0F 01 are fixed instructions chosen by the whole ModRM byte.
        if (opcode == 0x01 && RegisterForm()) {
            return Group7RegisterForm();
        }
        // Only reg 5 to 7 define register forms of 0F AE; the rest become data.
        if (opcode == 0xAE && RegisterForm()) {
            switch (Reg()) {
                case 5:
                    return "lfence";
                case 6:
                    return "mfence";
                case 7:
                    return "sfence";
                default:
                    return nullptr;
            }
        }
        if (opcode == 0x1E && shape_.lastRepPrefix == 0xF3 &&
            (Modrm() == 0xFA || Modrm() == 0xFB)) {
            repeatUsed_ = true;
            return Modrm() == 0xFA ? "endbr64" : "endbr32";
        }
        // Decided before the SSE table lookup, so the register-register case of 0F 12 and 0F 16
        // never reaches the table's forms.
        if (const char* moves = RegisterHalfMove()) {
            return moves;
        }
        if (const SseTemplates* forms = FindSseTemplates(capture::kMap0F, opcode)) {
            return SelectSseForm(forms, false);
        }
        return k0FTemplates[opcode];
    }

    // 0F 12 and 0F 16 without a prefix move the other half of the register when both operands
    // are registers.
    const char* RegisterHalfMove() const {
        // "Plain" means no 66, F2 or F3. Under VEX the implied-prefix field stands for them, with
        // 0 meaning none.
        bool plain = Vex() ? shape_.vexImpliedPrefix == 0
                           : !shape_.operandSizePrefix && shape_.lastRepPrefix == 0;
        if (shape_.map != capture::kMap0F || !plain || !RegisterForm()) {
            return nullptr;
        }
        // The 'B' operand is the VEX extra source and produces nothing in legacy encoding, so
        // these read as two-operand moves there.
        return shape_.opcode == 0x12   ? "movhlps Vo,Bo,Uo"
               : shape_.opcode == 0x16 ? "movlhps Vo,Bo,Uo"
                                       : nullptr;
    }

    const char* Group7RegisterForm() {
        switch (Modrm()) {
            case 0xC1:
                return "vmcall";
            case 0xC2:
                return "vmlaunch";
            case 0xC3:
                return "vmresume";
            case 0xC4:
                return "vmxoff";
            case 0xC8:
                return "monitor";
            case 0xC9:
                return "mwait";
            case 0xCA:
                return "clac";
            case 0xCB:
                return "stac";
            case 0xD0:
                return "xgetbv";
            case 0xD1:
                return "xsetbv";
            case 0xD5:
                return "xend";
            case 0xD6:
                return "xtest";
            case 0xEE:
                return "rdpkru";
            case 0xEF:
                return "wrpkru";
            case 0xF8:
                return "swapgs";
            case 0xF9:
                return "rdtscp";
            default:
                // Every other register form is defined only for reg 4 and reg 6, whose operand may
                // be a register.
                return Reg() == 4 ? "smsw Ev" : Reg() == 6 ? "lmsw Ew" : nullptr;
        }
    }

    // A repeat prefix picks its form first, then 66; without either (or without a form for
    // them) the plain form is taken and the prefixes keep their usual meaning.
    const char* SelectSseForm(const SseTemplates* forms, bool prefixRequired) {
        if (forms == nullptr) {
            return nullptr;
        }
        if (shape_.lastRepPrefix == 0xF3 && forms->repeat) {
            // The flags record which prefix the template consumed. repeatUsed_ stops PrefixWords
            // from writing rep, and operandSizeUsed_ stops OperandSize from shortening to 2 bytes.
            repeatUsed_ = true;
            return forms->repeat;
        }
        if (shape_.lastRepPrefix == 0xF2 && forms->repeatNot) {
            repeatUsed_ = true;
            return forms->repeatNot;
        }
        if (shape_.operandSizePrefix && forms->operandSize) {
            operandSizeUsed_ = true;
            return forms->operandSize;
        }
        if (prefixRequired && forms->none == nullptr) {
            return nullptr;
        }
        return forms->none;
    }

    const char* SelectVexTemplate() {
        std::uint8_t opcode = shape_.opcode;
        if (shape_.map == capture::kMap0F && opcode == 0x77) {
            // vexLength 0, the 128-bit form, is vzeroupper.
            return shape_.vexLength ? "vzeroall" : "vzeroupper";
        }
        if (const char* moves = RegisterHalfMove()) {
            vexMnemonic_ = true;
            return moves;
        }
        const SseTemplates* forms = FindSseTemplates(shape_.map, opcode);
        if (forms == nullptr) {
            return nullptr;
        }
        // The VEX implied-prefix field, 0 to 3, indexes these in order: none, 66, F3, F2.
        const char* byPrefix[4] = {forms->none, forms->operandSize, forms->repeat,
                                   forms->repeatNot};
        const char* form = byPrefix[shape_.vexImpliedPrefix];
        if (form == nullptr || std::strpbrk(form, "PQN") != nullptr) {
            return nullptr;  // the MMX forms have no VEX encoding
        }
        // A form with a vector register or vector memory operand gets the "v" name prefix; a form
        // without one keeps its name unchanged.
        vexMnemonic_ = std::strpbrk(form, "VWU") != nullptr;
        return form;
    }

    int OperandSize(bool stackOperation) const {
        // A 64-bit stack operation is 8 bytes, or 2 with 66; this branch has no 4-byte case.
        if (stackOperation && Is64()) {
            return shape_.operandSizePrefix ? 2 : 8;
        }
        // Once 66 has chosen an SSE form, it no longer shortens integer operands, and REX.W alone
        // picks 8 or 4.
        if (operandSizeUsed_) {
            return RexW() ? 8 : 4;
        }
        return shape_.operandSize;
    }

    // vexLength 0, 1 and 2 give 16, 32 and 64 bytes; larger values are held at 64.
    int VectorBytes() const { return 16 << std::min<int>(shape_.vexLength, 2); }

    // The size in bytes that a size letter stands for.
    int SizeOf(char letter) const {
        switch (letter) {
            case 'b':
                return 1;
            case 'w':
                return 2;
            case 'd':
                return 4;
            case 'q':
                return 8;
            case 'v':
                return operandSize_;
            case 'z':
                // The same as 'v' but never 8: 2 stays 2, while 4 and 8 both give 4.
                return operandSize_ == 2 ? 2 : 4;
            case 'y':
                return (Is64() && RexW()) ? 8 : 4;
            case 'k':
                return Is64() ? 8 : 4;
            case 'p':
                // A far pointer is a 2-byte selector plus a 2-, 4- or 8-byte offset, so 4, 6 or
                // 10.
                return operandSize_ == 2 ? 4 : operandSize_ == 4 ? 6 : 10;
            case 't':
                return 10;
            case 'o':
                return 16;
            case 'x':
                return VectorBytes();
            case 'h':
                return VectorBytes() / 2;
            default:
                return 0;
        }
    }

    std::string Expand(const char* form) {
        std::string_view text(form);
        bool stackOperation = false;
        bool forceSizePrefix = false;
        // A leading '!' sizes operands as a stack operation, and '*' forces size words on memory
        // operands. Both may appear, in either order.
        while (!text.empty() && (text[0] == '!' || text[0] == '*')) {
            (text[0] == '!' ? stackOperation : forceSizePrefix) = true;
            text.remove_prefix(1);
        }
        operandSize_ = OperandSize(stackOperation);
        std::size_t blank = text.find(' ');
        std::string_view mnemonic = text.substr(0, blank);
        std::string_view operands = blank == std::string_view::npos ? "" : text.substr(blank + 1);
        std::string name;
        // "@gN" names an opcode group. Its entry for ModRM reg replaces the mnemonic, and replaces
        // the operands only when it has its own, so an entry without operands keeps the
        // template's. A missing or empty entry makes the instruction data.
        if (mnemonic.substr(0, 2) == "@g") {
            const char* const* group =
                GroupTemplates(std::atoi(std::string(mnemonic.substr(2)).c_str()));
            if (group == nullptr || group[Reg()] == nullptr || *group[Reg()] == 0) {
                return {};
            }
            std::string_view entry = group[Reg()];
            while (!entry.empty() && entry[0] == '!') {
                // A '!' in the group entry resizes operands as a stack operation, even when the
                // outer template had none.
                operandSize_ = OperandSize(true);
                entry.remove_prefix(1);
            }
            std::size_t entryBlank = entry.find(' ');
            mnemonic = entry.substr(0, entryBlank);
            if (entryBlank != std::string_view::npos) {
                operands = entry.substr(entryBlank + 1);
            }
        }
        if (!ExpandMnemonic(mnemonic, name)) {
            return {};
        }
        std::vector<Operand> list;
        bool sizeEvident = false;
        // Operands are split at commas. A false result from any of them makes the whole
        // instruction data; one whose text comes out empty, such as 'B' outside VEX, is simply
        // left out.
        while (!operands.empty()) {
            std::size_t comma = operands.find(',');
            std::string_view token = operands.substr(0, comma);
            operands = comma == std::string_view::npos ? "" : operands.substr(comma + 1);
            Operand operand;
            bool tellsSize = false;
            if (!FormatOperand(token, operand, tellsSize)) {
                return {};
            }
            // Any operand that shows its size, such as a register, makes size words on memory
            // operands unnecessary, unless '*' forced them.
            sizeEvident = sizeEvident || tellsSize;
            if (!operand.text.empty()) {
                list.push_back(std::move(operand));
            }
        }
        return Compose(name, list, forceSizePrefix || !sizeEvident);
    }

    bool ExpandMnemonic(std::string_view mnemonic, std::string& name) {
        if (vexMnemonic_) {
            name = "v";
        }
        for (std::size_t i = 0; i < mnemonic.size(); ++i) {
            char c = mnemonic[i];
            // "{a|b|c}" picks by operand size: 2 takes the first choice, 4 the second, and
            // anything else the third. When choices are missing, the skip finds no '|' and removes
            // nothing, so "{x|y}" with size 8 gives y.
            if (c == '{') {
                std::size_t end = mnemonic.find('}', i);
                std::string_view choices = mnemonic.substr(i + 1, end - i - 1);
                int pick = operandSize_ == 2 ? 0 : operandSize_ == 4 ? 1 : 2;
                for (int skip = 0; skip < pick; ++skip) {
                    choices.remove_prefix(choices.find('|') + 1);
                }
                name += choices.substr(0, choices.find('|'));
                i = end;
            } else if (c == '@' && i + 1 < mnemonic.size()) {
                // "@o" appends w, d or q for the operand size; "@y" gives d or q and "@w" gives s
                // or d by REX.W. Any other marker adds nothing.
                char marker = mnemonic[++i];
                if (marker == 'o') {
                    name += operandSize_ == 2 ? 'w' : operandSize_ == 4 ? 'd' : 'q';
                } else if (marker == 'y') {
                    name += RexW() ? 'q' : 'd';
                } else if (marker == 'w') {
                    name += RexW() ? 'd' : 's';
                }
            } else {
                name += c;
            }
        }
        return true;
    }

    const char* GeneralRegister(int number, int size) const {
        switch (size) {
            case 1:
                // Any REX byte, even one with no bits set (which RexBits reads as 0), moves
                // numbers 4 to 7 to spl..dil. So do numbers from 8 and every VEX form.
                return (RexBits() != 0 || shape_.rex != 0 || number >= 8 || Vex())
                           ? kRegisters8[number]
                           : kRegisters8Legacy[number & 7];
            case 2:
                // Size 4 and any size not listed, including 0, give the 32-bit names.
                return kRegisters16[number];
            case 8:
                return kRegisters64[number];
            default:
                return kRegisters32[number];
        }
    }

    // 'h' is one step narrower than 'x'. With vexLength 1, an 'h' operand is xmm and an 'x'
    // operand ymm; any other size letter always gives xmm.
    std::string VectorRegister(int number, char sizeLetter) const {
        int length = shape_.vexLength;
        if (sizeLetter == 'h') {
            length = length > 0 ? length - 1 : 0;
        } else if (sizeLetter != 'x') {
            length = 0;
        }
        static constexpr const char* kNames[] = {"xmm", "ymm", "zmm"};
        return kNames[std::min(length, 2)] + std::to_string(number);
    }

    bool FormatOperand(std::string_view token, Operand& operand, bool& tellsSize) {
        // A token is an addressing code only when an uppercase method letter is followed by a
        // known size letter (space meaning none). Everything else, such as "@eax", "=..." or a
        // digit, is fixed text.
        if (token.size() < 2 || !(token[0] >= 'A' && token[0] <= 'Z') ||
            std::strchr("bwdqvzykptoxh ", token[1]) == nullptr) {
            return FormatFixedOperand(token, operand, tellsSize);
        }
        char method = token[0];
        char sizeLetter = token[1];
        char target = token.size() > 2 ? token[2] : ' ';
        int size = SizeOf(sizeLetter);
        std::uint8_t rex = RexBits();
        // REX.R adds 8 to reg and REX.B adds 8 to rm; for example, reg 1 with REX.R is register 9.
        int reg = Reg() | ((rex & 0x04) ? 8 : 0);
        int rm = Rm() | ((rex & 0x01) ? 8 : 0);
        // A size-less code counts as showing its size. The register methods below also set it,
        // while memory forms leave it false so that a size word may be needed.
        tellsSize = sizeLetter == ' ';
        switch (method) {
            case 'E':
                if (RegisterForm()) {
                    operand.text = GeneralRegister(rm, size);
                    return true;
                }
                return FormatMemory(size, operand);
            case 'M':
                return !RegisterForm() && FormatMemory(size, operand);
            case 'R':
                // In the 0F map, rm is read as a register even when mod is not 3; elsewhere a
                // memory ModRM makes 'R' invalid.
                if (!RegisterForm() && shape_.map != capture::kMap0F) {
                    return false;
                }
                operand.text = GeneralRegister(rm, size);
                return true;
            case 'G':
                tellsSize = true;
                operand.text = GeneralRegister(reg, size);
                return true;
            case 'Z':
                tellsSize = true;
                // The register number comes from the opcode's low three bits plus REX.B.
                operand.text =
                    GeneralRegister((shape_.opcode & 0x07) | ((rex & 0x01) ? 8 : 0), size);
                return true;
            case 'L':
                tellsSize = true;
                // The register is the one named by the VEX vvvv field.
                operand.text = GeneralRegister(shape_.vexRegister & 0x0F, size);
                return true;
            case 'S':
                tellsSize = true;
                if (kSegments[Reg()] == nullptr) {
                    return false;
                }
                operand.text = kSegments[Reg()];
                return true;
            case 'C':
                tellsSize = true;
                // Control and debug registers take REX.R: reg 3 with REX.R is written C11.
                operand.text = "C" + std::to_string(reg);
                return true;
            case 'D':
                tellsSize = true;
                operand.text = "D" + std::to_string(reg);
                return true;
            case 'T':
                tellsSize = true;
                // Test registers use reg without any REX extension.
                operand.text = "T" + std::to_string(Reg());
                return true;
            case 'P':
                tellsSize = true;
                operand.text = "MM" + std::to_string(Reg());
                return true;
            case 'N':
                tellsSize = true;
                operand.text = "MM" + std::to_string(Rm());
                // 'N' and 'U' must name a register, so on a memory ModRM the instruction becomes
                // data.
                return RegisterForm();
            case 'Q':
                if (RegisterForm()) {
                    operand.text = "MM" + std::to_string(Rm());
                    return true;
                }
                return FormatMemory(size, operand);
            case 'V':
                tellsSize = true;
                operand.text = VectorRegister(reg, sizeLetter);
                return true;
            case 'U':
                tellsSize = true;
                operand.text = VectorRegister(rm, sizeLetter);
                return RegisterForm();
            case 'W':
                if (RegisterForm()) {
                    operand.text = VectorRegister(rm, sizeLetter);
                    return true;
                }
                return FormatMemory(size, operand);
            case 'B':
                // Outside VEX, 'B' adds no operand and does not show the size.
                tellsSize = Vex();
                if (Vex()) {
                    operand.text = VectorRegister(shape_.vexRegister & 0x0F, sizeLetter);
                }
                return true;
            case 'Y':
                tellsSize = true;
                // The register number is the top four bits of the byte at the immediate offset.
                operand.text = VectorRegister(code_[shape_.immediateOffset] >> 4, sizeLetter);
                return true;
            case 'F':
                tellsSize = true;
                operand.text = "st(" + std::to_string(Rm()) + ")";
                return true;
            case 'I':
            case 'H':
                // 'H' is the signed immediate and 'I' the unsigned one.
                return FormatImmediate(method == 'H', operand);
            case 'J':
                return FormatRelative(target, operand);
            case 'O':
                return FormatOffset(size, operand);
            case 'A':
                return FormatFarPointer(operand);
            default:
                return false;
        }
    }

    bool FormatFixedOperand(std::string_view token, Operand& operand, bool& tellsSize) {
        // "@e" with a two-letter base names that register at the operand size: "@eax" gives ax,
        // eax or rax for sizes 2, 4 and 8. An unknown name leaves the text empty and fails.
        if (token.substr(0, 2) == "@e" && token.size() == 4) {
            // "@eax": the register of the operand size.
            static constexpr std::string_view kLetters[] = {"ax", "cx", "dx", "bx",
                                                            "sp", "bp", "si", "di"};
            for (int i = 0; i < 8; ++i) {
                if (token.substr(2) == kLetters[i]) {
                    operand.text = GeneralRegister(i, operandSize_);
                }
            }
            tellsSize = true;
            return !operand.text.empty();
        }
        // Text after '=' is copied as it stands and does not show the size.
        if (!token.empty() && token[0] == '=') {
            operand.text = token.substr(1);
            return true;
        }
        operand.text = token;
        // Other fixed text shows the size unless it starts with a digit, so a register name counts
        // and a literal number does not.
        tellsSize = !token.empty() && !(token[0] >= '0' && token[0] <= '9');
        return true;
    }

    // memcpy keeps reads of unaligned code bytes well-defined.
    std::int64_t ReadSigned(std::size_t offset, int size) const {
        switch (size) {
            case 1:
                return static_cast<std::int8_t>(code_[offset]);
            case 2: {
                std::int16_t value;
                std::memcpy(&value, code_ + offset, sizeof value);
                return value;
            }
            case 4: {
                std::int32_t value;
                std::memcpy(&value, code_ + offset, sizeof value);
                return value;
            }
            default: {
                std::int64_t value;
                std::memcpy(&value, code_ + offset, sizeof value);
                return value;
            }
        }
    }

    std::uint64_t ReadUnsigned(std::size_t offset, int size) const {
        std::uint64_t value = 0;
        std::memcpy(&value, code_ + offset, size);
        return value;
    }

    // The first immediate operand takes the instruction's first immediate, the next one the
    // second (enter, extrq, insertq).
    bool NextImmediate(std::size_t& offset, int& size) {
        // immediatesTaken_ counts operands that have consumed an immediate. A template that asks
        // for more than the instruction has fails, and the instruction becomes data.
        if (immediatesTaken_ == 0 && shape_.immediateSize != 0) {
            offset = shape_.immediateOffset;
            size = shape_.immediateSize;
        } else if (immediatesTaken_ == 1 && shape_.secondImmediateSize != 0) {
            // The second immediate follows the first directly.
            offset = shape_.immediateOffset + shape_.immediateSize;
            size = shape_.secondImmediateSize;
        } else {
            return false;
        }
        ++immediatesTaken_;
        return true;
    }

    bool FormatImmediate(bool isSigned, Operand& operand) {
        std::size_t offset;
        int size;
        if (!NextImmediate(offset, size)) {
            return false;
        }
        // Signedness changes only the text: an 8-bit FF is "$FF" for 'I' but "-$01" for 'H'.
        operand.text = isSigned ? SignedHex(ReadSigned(offset, size), size * 2)
                                : "$" + Hex(ReadUnsigned(offset, size), size * 2);
        // The callback receives the immediate's own address and size along with its text.
        if (decoder_.operandComment) {
            decoder_.operandComment(decoder_.userValue, address_ + offset, size, operand.text,
                                    isSigned);
        }
        return true;
    }

    bool FormatRelative(char kind, Operand& operand) {
        std::size_t offset;
        int size;
        if (!NextImmediate(offset, size)) {
            return false;
        }
        // The target is counted from the instruction's end: at 0x1000, a 2-byte jump with
        // displacement 0x10 goes to 0x1012. Outside 64-bit mode the target wraps at 32 bits.
        std::int64_t displacement = ReadSigned(offset, size);
        std::uint64_t target = address_ + shape_.length + displacement;
        if (!Is64()) {
            target &= 0xFFFFFFFF;
        }
        // The text shows the displacement, not the target; only the callback receives the target.
        // The target letter 'c' selects the call callback.
        operand.text = SignedHex(displacement, size * 2);
        TDisAsm::SymbolCallback callback =
            kind == 'c' ? decoder_.callTargetSymbol : decoder_.jumpTargetSymbol;
        if (callback) {
            callback(decoder_.userValue, address_ + offset, target, operand.text);
        }
        return true;
    }

    bool FormatFarPointer(Operand& operand) {
        std::size_t offset;
        int size;
        if (!NextImmediate(offset, size)) {
            return false;
        }
        // The immediate holds the offset followed by a 2-byte selector, and the text shows
        // selector:offset.
        operand.text = "$" + Hex(ReadUnsigned(offset + size, 2), 4) + ":$" +
                       Hex(ReadUnsigned(offset, size), size * 2);
        return true;
    }

    std::string SegmentOverride(MemoryOperand& description) const {
        std::string_view segment = SegmentPrefixName(shape_.segmentPrefix);
        if (segment.empty()) {
            return {};
        }
        // SegmentPrefixName returns string literals, so the pointer stays valid beyond this call.
        description.segment = segment.data();
        return std::string(segment) + ":";
    }

    void AppendValue(std::uint64_t valueAddress, std::uint64_t value, std::string& text) const {
        if (decoder_.valueSymbol) {
            decoder_.valueSymbol(decoder_.userValue, valueAddress, value, text);
        }
    }

    void Notify(const MemoryOperand& description, int size, Operand& operand) const {
        operand.memory = true;
        operand.size = size;
        if (decoder_.memoryOperand) {
            decoder_.memoryOperand(decoder_.userValue, description, size, operand.text);
        }
    }

    bool FormatOffset(int size, Operand& operand) {
        std::size_t offset;
        int width;
        if (!NextImmediate(offset, width)) {
            return false;
        }
        MemoryOperand description;
        std::uint64_t value = ReadUnsigned(offset, width);
        description.displacement = static_cast<std::int64_t>(value);
        // The offset is written with at least 4 hex digits, and only offsets wider than 2 bytes
        // are given to valueSymbol.
        std::string text = "$" + Hex(value, 4);
        if (width != 2) {
            AppendValue(address_ + offset, value, text);
        }
        operand.text = SegmentOverride(description) + "[" + text + "]";
        Notify(description, size, operand);
        return true;
    }

    bool FormatMemory(int size, Operand& operand) {
        MemoryOperand description;
        std::string text = SegmentOverride(description) + "[";
        std::uint8_t rex = RexBits();
        int mod = Modrm() >> 6;
        std::int64_t displacement =
            shape_.displacementSize ? ReadSigned(shape_.displacementOffset, shape_.displacementSize)
                                    : 0;
        description.displacement = displacement;
        std::uint64_t valueAddress = address_ + shape_.displacementOffset;
        if (shape_.addressSize == 2) {
            // In 16-bit addressing, mod 0 with rm 6 is a bare 16-bit displacement with no base
            // register.
            if (mod == 0 && Rm() == 6) {
                text += "$" + Hex(static_cast<std::uint16_t>(displacement), 4) + "]";
                Notify(description, size, operand);
                operand.text = text;
                return true;
            }
            description.base = k16BitBases[Rm()];
            text += k16BitBases[Rm()];
        } else if (shape_.ripRelative) {
            std::uint64_t target = address_ + shape_.length + displacement;
            description.base = shape_.addressSize == 8 ? "rip" : "eip";
            description.ripTarget = target;
            std::string value = SignedHex(displacement, 8);
            AppendValue(valueAddress, target, value);
            text += description.base + value + "]";
            operand.text = text;
            Notify(description, size, operand);
            return true;
        } else {
            const char* const* names = shape_.addressSize == 8 ? kRegisters64 : kRegisters32;
            int base = Rm();
            bool hasBase = true;
            if (shape_.hasSib) {
                // With a SIB byte the base comes from the SIB. Index 4 without REX.X means no
                // index, and base 5 with mod 0 means no base, only a 4-byte displacement.
                base = shape_.sib & 0x07;
                int index = ((shape_.sib >> 3) & 0x07) | ((rex & 0x02) ? 8 : 0);
                if (index != 4) {
                    description.index = names[index];
                    // The top two SIB bits give a scale of 1, 2, 4 or 8.
                    description.scale = 1 << (shape_.sib >> 6);
                }
                hasBase = !(base == 5 && mod == 0);
            } else if (mod == 0 && base == 5) {
                // Mod 0 with rm 5 is a bare displacement; this case is reached only when the shape
                // is not RIP-relative.
                hasBase = false;
            }
            if (hasBase) {
                description.base = names[base | ((rex & 0x01) ? 8 : 0)];
                text += description.base;
            }
            if (description.index) {
                text += std::string(hasBase ? "+" : "") + description.index;
                if (description.scale > 1) {
                    text += "*" + std::to_string(description.scale);
                }
            }
            if (!hasBase && !description.index) {
                // Shown unsigned with at least 4 digits: a displacement of 0x2000 reads "[$2000]".
                std::string value = "$" + Hex(static_cast<std::uint32_t>(displacement), 4);
                AppendValue(valueAddress, static_cast<std::uint32_t>(displacement), value);
                operand.text = text + value + "]";
                Notify(description, size, operand);
                return true;
            }
        }
        // A 1-byte displacement is signed, so -8 reads "[ebp-$08]". Wider ones are unsigned with
        // at least 4 digits, so a 4-byte -8 reads "+$FFFFFFF8".
        if (shape_.displacementSize == 1) {
            text += SignedHex(displacement, 2);
        } else if (shape_.displacementSize != 0) {
            int digits = shape_.displacementSize * 2;
            std::uint64_t value = shape_.displacementSize == 2
                                      ? static_cast<std::uint16_t>(displacement)
                                      : static_cast<std::uint32_t>(displacement);
            std::string part = "+$" + Hex(value, digits == 8 ? 4 : digits);
            if (shape_.displacementSize == 4) {
                // Only 4-byte displacements go to valueSymbol.
                AppendValue(valueAddress, value, part);
            }
            text += part;
        }
        operand.text = text + "]";
        Notify(description, size, operand);
        return true;
    }

    std::string PrefixWords() const {
        std::string words;
        if (shape_.lockPrefix) {
            words += "lock ";
        }
        // These are the string instructions. Of them, A6, A7, AE and AF compare, and they take
        // repe rather than rep.
        bool string = shape_.map == capture::kMapOneByte &&
                      ((shape_.opcode >= 0x6C && shape_.opcode <= 0x6F) ||
                       (shape_.opcode >= 0xA4 && shape_.opcode <= 0xA7) ||
                       (shape_.opcode >= 0xAA && shape_.opcode <= 0xAF));
        bool compares = shape_.opcode == 0xA6 || shape_.opcode == 0xA7 || shape_.opcode == 0xAE ||
                        shape_.opcode == 0xAF;
        // Prefixes already consumed by the template are not written again, and VEX forms never
        // show them. F2 before anything other than a string instruction is written as bnd.
        if (!repeatUsed_ && !Vex()) {
            if (shape_.lastRepPrefix == 0xF3) {
                words += string && compares ? "repe " : "rep ";
            } else if (shape_.lastRepPrefix == 0xF2) {
                words += string ? "repne " : "bnd ";
            }
        }
        bool indirectBranch = shape_.map == capture::kMapOneByte && shape_.opcode == 0xFF &&
                              (Reg() == 2 || Reg() == 4);
        // 3E before an indirect call or jump (FF with reg 2 or 4) is written as notrack.
        if (indirectBranch && shape_.segmentPrefix == 0x3E) {
            words += "notrack ";
        }
        return words;
    }

    std::string Compose(const std::string& name, std::vector<Operand>& operands,
                        bool sizePrefixWanted) {
        std::string text = PrefixWords() + name;
        if (operands.empty()) {
            return text;
        }
        // Operands start in column 8: "mov" is followed by five spaces, while a prefixed or long
        // name gets a single space.
        text += text.size() < 8 ? std::string(8 - text.size(), ' ') : " ";
        for (std::size_t i = 0; i < operands.size(); ++i) {
            if (i > 0) {
                text += ", ";
            }
            // Size words go only on memory operands, and only when the instruction's size is not
            // otherwise shown or '*' asked for them.
            if (operands[i].memory && sizePrefixWanted) {
                text += SizePrefix(operands[i].size);
            }
            text += operands[i].text;
        }
        return text;
    }

    // Sizes 0 and 6 get no word, and size 1 or any unlisted size falls to "byte ptr".
    static const char* SizePrefix(int size) {
        switch (size) {
            case 2:
                return "word ptr ";
            case 4:
                return "dword ptr ";
            case 6:
                return "";
            case 8:
                return "qword ptr ";
            case 10:
                return "tbyte ptr ";
            case 16:
                return "xmmword ptr ";
            case 32:
                return "ymmword ptr ";
            case 64:
                return "zmmword ptr ";
            case 0:
                return "";
            default:
                return "byte ptr ";
        }
    }

    const TDisAsm& decoder_;
    const std::uint8_t* code_;
    const InstructionShape& shape_;
    std::uint64_t address_;
    // Set in Expand before any operand is read; the 4 only covers the time before that.
    int operandSize_ = 4;
    int immediatesTaken_ = 0;
    bool repeatUsed_ = false;       // F2/F3 chose the form
    bool operandSizeUsed_ = false;  // 66 chose the form
    // Set by SelectVexTemplate when a VEX form's name needs the "v" prefix.
    bool vexMnemonic_ = false;
};

}  // namespace

TDisAsm::Instruction TDisAsm::Decode(const std::uint8_t* code, std::size_t available,
                                     std::uint64_t address) const {
    // A length of 0 means nothing could be measured, and the result then has no text.
    InstructionShape shape = capture::MeasureInstruction(code, available, mode_);
    Instruction instruction;
    instruction.length = shape.length;
    if (shape.length == 0) {
        return instruction;
    }
    if (shape.valid) {
        // Each instruction gets a fresh Formatter, because its flags and immediate count must not
        // carry over.
        instruction.text = Formatter(*this, code, shape, address).Format();
    }
    if (instruction.text.empty()) {
        // Undefined or unformattable instructions are written as DB data covering exactly their
        // measured length.
        instruction.text = DataText(code, shape.length);
    }
    return instruction;
}

}  // namespace rudevudid::delivery
