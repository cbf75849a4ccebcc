/*
 * Turns machine code into one line of Intel-syntax text per instruction. Decode calls
 * MeasureInstruction to get the instruction's length and parts (prefixes, opcode map, opcode,
 * ModRM, SIB, displacement, immediates). A Formatter then picks a template from the opcode tables
 * and the special cases, expands the template's mnemonic and operand letters straight into the
 * caller's string, and inserts size prefixes before memory operands when no operand shows the
 * size. An instruction with no template, or with an operand that cannot be written, becomes a DB
 * line of its bytes. The decoder's optional callbacks may rewrite the text of immediates, branch
 * targets, values and memory operands as each piece is written.
 */
#include "reporter/x86/dis_asm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "reporter/x86/line_text.h"
#include "reporter/x86/opcode_tables.h"

namespace rudevudid::delivery {
namespace {

using capture::InstructionShape;
using capture::OpcodeEncoding;

// Names as views, so that writing them needs no measuring of their length; each is a
// literal, so its data() ends with a NUL for MemoryOperand.
constexpr std::string_view kRegisters64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp",
                                               "rsi", "rdi", "r8",  "r9",  "r10", "r11",
                                               "r12", "r13", "r14", "r15"};
constexpr std::string_view kRegisters32[16] = {"eax",  "ecx",  "edx",  "ebx", "esp",  "ebp",
                                               "esi",  "edi",  "r8d",  "r9d", "r10d", "r11d",
                                               "r12d", "r13d", "r14d", "r15d"};
constexpr std::string_view kRegisters16[16] = {"ax",   "cx",   "dx",   "bx",  "sp",   "bp",
                                               "si",   "di",   "r8w",  "r9w", "r10w", "r11w",
                                               "r12w", "r13w", "r14w", "r15w"};
constexpr std::string_view kRegisters8[16] = {"al",   "cl",   "dl",   "bl",  "spl",  "bpl",
                                              "sil",  "dil",  "r8b",  "r9b", "r10b", "r11b",
                                              "r12b", "r13b", "r14b", "r15b"};
// Without any REX prefix, byte registers 4 to 7 are ah to bh; with one they are spl to dil, from
// kRegisters8.
constexpr std::string_view kRegisters8Legacy[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
// Segment numbers 6 and 7 have no register; their empty names make an 'S' operand fail, so the
// instruction is written as data.
constexpr std::string_view kSegments[8] = {"es", "cs", "ss", "ds", "fs", "gs", "", ""};
// In 16-bit addressing each rm value from 0 to 7 stands for a fixed base or base+index pair.
constexpr std::string_view k16BitBases[8] = {"bx+si", "bx+di", "bp+si", "bp+di",
                                             "si",    "di",    "bp",    "bx"};

// Any byte that is not a segment prefix, including 0 for none, gives an empty view, which
// AppendSegmentOverride takes as no override.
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
void DataText(const std::uint8_t* code, std::size_t length, std::string& out) {
    // Example: two bytes give "DB", padding, then a $ and two hex digits for each byte with ", $"
    // between them, and then two blanks and //.
    LineText text(out);
    text.Append("DB      ");
    for (std::size_t i = 0; i < length; ++i) {
        text.Append(i == 0 ? "$" : ", $");
        text.AppendHex(code[i], 2);
    }
    text.Append("  //");
}

// Where one operand's text lies in the output, and what its size prefix would be.
struct OperandPlace {
    // Offset in the output at which the operand's text starts; a size prefix is inserted here.
    std::size_t begin = 0;
    // Set by Notify or NotifyAbsolute16 only; a size prefix is inserted only for operands where
    // this is set.
    bool memory = false;
    // Byte count passed to SizePrefix.
    int size = 0;
};

// Writes one instruction straight into the caller's string: operands are appended where they
// belong, and only the size prefixes, known once every operand has been seen, are inserted.
class Formatter {
  public:
    // One Formatter handles one instruction. The flags that template selection sets (repeatUsed_,
    // operandSizeUsed_, vexMnemonic_) are read later by Expand, OperandSize and AppendPrefixWords,
    // so selection must come first, as Format does.
    Formatter(const TDisAsm& decoder, const std::uint8_t* code, const InstructionShape& shape,
              std::uint64_t address, std::string& out)
        : decoder_(decoder), code_(code), shape_(shape), address_(address), out_(out) {}

    // Writes the text; false when the instruction is not defined (it is then written as data).
    bool Format() {
        InstructionTemplate form = SelectTemplate();
        return form.Defined() && Expand(form);
    }

  private:
    bool Is64() const { return decoder_.Mode() == CodeMode::Bits64; }
    bool Vex() const { return shape_.encoding != OpcodeEncoding::Legacy; }
    std::uint8_t Modrm() const { return shape_.modrm; }
    int Reg() const { return (shape_.modrm >> 3) & 0x07; }
    int Rm() const { return shape_.modrm & 0x07; }
    bool RegisterForm() const { return (shape_.modrm >> 6) == 3; }
    // The low four REX bits are W, R, X and B, with values 8, 4, 2 and 1; VEX and EVEX carry the
    // same bits in vexRex.
    std::uint8_t RexBits() const { return Vex() ? shape_.vexRex : (shape_.rex & 0x0F); }
    bool RexW() const { return (RexBits() & 0x08) != 0; }

    // Every text returned by the selection below is taken apart by the compiler; a choice
    // between two texts is therefore written as two returns, since a pointer chosen while
    // running could only be taken apart then.
    InstructionTemplate SelectTemplate() {
        // VEX and EVEX are checked before the Vex() test, so only the other non-legacy encoding
        // reaches the nullptr below.
        std::uint8_t opcode = shape_.opcode;
        if (shape_.encoding == OpcodeEncoding::Vex) {
            return SelectVexTemplate();
        }
        if (shape_.encoding == OpcodeEncoding::Evex) {
            return SelectEvexTemplate();
        }
        if (Vex()) {
            return nullptr;  // XOP is written as data
        }
        switch (shape_.map) {
            case capture::kMapOneByte:
                return SelectOneByteTemplate(opcode);
            case capture::kMap0F:
                return Select0FTemplate(opcode);
            case capture::kMap0F38:
            case capture::kMap0F3A:
                // In these two maps the forms depend on a mandatory prefix, hence prefixRequired.
                return SelectSseForm(FindSseTemplates(shape_.map, opcode), true);
            default:
                return nullptr;
        }
    }

    InstructionTemplate SelectOneByteTemplate(std::uint8_t opcode) {
        // The x87 escapes D8 to DF pick a register form by the whole ModRM byte and a memory form
        // by the reg field; DC with ModRM C1 is escape 4 in register form.
        if (opcode >= 0xD8 && opcode <= 0xDF) {
            int escape = opcode - 0xD8;
            return RegisterForm() ? FpuRegisterTemplate(escape, Modrm())
                                  : FpuMemoryTemplate(escape, Reg());
        }
        switch (opcode) {
            case 0x63:
                if (Is64()) {
                    return "movsxd Gv,Ed";
                }
                break;
            case 0x90:
                // Setting repeatUsed_ keeps AppendPrefixWords from also writing "rep " for this
                // F3.
                if (shape_.lastRepPrefix == 0xF3) {
                    repeatUsed_ = true;
                    return "pause";
                }
                // With REX.B, opcode 90 names register 8 and is an exchange, not a nop.
                if (RexBits() & 0x01) {
                    return "xchg Zv,@eax";
                }
                return "nop";
            case 0xC6:
            case 0xC7:
                // These two are recognised only when ModRM is exactly F8.
                if (Modrm() == 0xF8 && opcode == 0xC6) {
                    return "xabort Ib";
                }
                if (Modrm() == 0xF8) {
                    return "xbegin Jzj";
                }
                break;
            case 0xE3:
                // The name follows the address size: 2 gives jcxz, 4 gives jecxz, and any other
                // size gives jrcxz.
                if (shape_.addressSize == 2) {
                    return "jcxz Jbj";
                }
                if (shape_.addressSize == 4) {
                    return "jecxz Jbj";
                }
                return "jrcxz Jbj";
            default:
                break;
        }
        return kOneByteMap[opcode].form;
    }

    InstructionTemplate Select0FTemplate(std::uint8_t opcode) {
        // Group 7 register forms are picked by the whole ModRM byte, in Group7RegisterForm.
        if (opcode == 0x01 && RegisterForm()) {
            return Group7RegisterForm();
        }
        if (opcode == 0xAE && RegisterForm()) {
            // Only reg values 5 to 7 have a register form; the others become data.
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
            if (Modrm() == 0xFA) {
                return "endbr64";
            }
            return "endbr32";
        }
        // This comes before the SSE tables so that the plain register forms of 0F 12 and 0F 16
        // take the half-register moves instead of the table's forms.
        if (InstructionTemplate moves = RegisterHalfMove(); moves.Exists()) {
            return moves;
        }
        if (const SseTemplates* forms = FindSseTemplates(capture::kMap0F, opcode)) {
            return SelectSseForm(forms, false);
        }
        return k0FMap[opcode].form;
    }

    // 0F 12 and 0F 16 without a prefix move the other half of the register when both operands
    // are registers.
    InstructionTemplate RegisterHalfMove() const {
        // "Plain" means no prefix that picks an SSE form: under VEX an implied prefix of 0,
        // otherwise neither 66 nor F2/F3.
        bool plain = Vex() ? shape_.vexImpliedPrefix == 0
                           : !shape_.operandSizePrefix && shape_.lastRepPrefix == 0;
        if (shape_.map != capture::kMap0F || !plain || !RegisterForm()) {
            return nullptr;
        }
        if (shape_.opcode == 0x12) {
            return "movhlps Vo,Bo,Uo";
        }
        if (shape_.opcode == 0x16) {
            return "movlhps Vo,Bo,Uo";
        }
        return nullptr;
    }

    InstructionTemplate Group7RegisterForm() {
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
                // ModRM bytes not listed fall back on the reg field: 4 gives smsw, 6 gives lmsw,
                // and anything else becomes data.
                if (Reg() == 4) {
                    return "smsw Ev";
                }
                if (Reg() == 6) {
                    return "lmsw Ew";
                }
                return nullptr;
        }
    }

    // A repeat prefix picks its form first, then 66; without either (or without a form for
    // them) the plain form is taken and the prefixes keep their usual meaning.
    InstructionTemplate SelectSseForm(const SseTemplates* forms, bool prefixRequired) {
        // Example: with both 66 and F3 and a form for F3, the F3 form is taken and
        // operandSizeUsed_ stays false, so 66 still sets the operand size.
        if (forms == nullptr) {
            return nullptr;
        }
        if (shape_.lastRepPrefix == 0xF3 && forms->repeat.Exists()) {
            repeatUsed_ = true;
            return forms->repeat;
        }
        if (shape_.lastRepPrefix == 0xF2 && forms->repeatNot.Exists()) {
            repeatUsed_ = true;
            return forms->repeatNot;
        }
        if (shape_.operandSizePrefix && forms->operandSize.Exists()) {
            operandSizeUsed_ = true;
            return forms->operandSize;
        }
        if (prefixRequired && !forms->none.Exists()) {
            return nullptr;
        }
        return forms->none;
    }

    InstructionTemplate SelectVexTemplate() {
        std::uint8_t opcode = shape_.opcode;
        // The vector-length bit picks the name: set gives vzeroall, clear gives vzeroupper.
        if (shape_.map == capture::kMap0F && opcode == 0x77) {
            if (shape_.vexLength) {
                return "vzeroall";
            }
            return "vzeroupper";
        }
        if (InstructionTemplate moves = RegisterHalfMove(); moves.Exists()) {
            // Under VEX the half-register moves take the 'v' in front of the mnemonic.
            vexMnemonic_ = true;
            return moves;
        }
        const SseTemplates* forms = nullptr;
        // The VEX-only 0F table is searched first, and the shared table of the map only when it
        // has no entry.
        if (shape_.map == capture::kMap0F) {
            forms = FindSseTemplates(kVexOnly0F, opcode);
        }
        return SelectVectorForm(forms ? forms : FindSseTemplates(shape_.map, opcode));
    }

    // EVEX takes the VEX forms, except where it names element widths or compares into mask
    // registers.
    InstructionTemplate SelectEvexTemplate() {
        // The range check bounds the index into kEvexTables, whose entries follow the maps in the
        // order 0F, 0F38, 0F3A.
        if (shape_.map < capture::kMap0F || shape_.map > capture::kMap0F3A) {
            return nullptr;
        }
        static constexpr std::uint8_t kEvexTables[] = {kEvex0F, kEvex0F38, kEvex0F3A};
        const SseTemplates* forms = FindSseTemplates(kEvexTables[shape_.map - 1], shape_.opcode);
        return SelectVectorForm(forms ? forms : FindSseTemplates(shape_.map, shape_.opcode));
    }

    InstructionTemplate SelectVectorForm(const SseTemplates* forms) {
        if (forms == nullptr) {
            return nullptr;
        }
        // The implied prefix 0 to 3 stands for none, 66, F3 and F2; an implied prefix of 2, for
        // instance, selects the repeat form.
        const InstructionTemplate* byPrefix[4] = {&forms->none, &forms->operandSize, &forms->repeat,
                                                  &forms->repeatNot};
        const InstructionTemplate& form = *byPrefix[shape_.vexImpliedPrefix];
        if (!form.Exists() || form.MmxOperands()) {
            return nullptr;  // the MMX forms have no VEX encoding
        }
        // Only forms with vector operands take the 'v' prefix, so VEX forms on general registers
        // keep their plain mnemonic.
        vexMnemonic_ = form.VectorOperands();
        return form;
    }

    // In 64-bit mode a stack operation has 8 bytes by default and 2 with 66. When 66 has picked
    // the SSE form, it no longer sets the size, so W gives 8 and anything else 4.
    int OperandSize(bool stackOperation) const {
        if (stackOperation && Is64()) {
            return shape_.operandSizePrefix ? 2 : 8;
        }
        if (operandSizeUsed_) {
            return RexW() ? 8 : 4;
        }
        return shape_.operandSize;
    }

    // Vector length 0 gives 16 bytes, 1 gives 32, and 2 or more gives 64.
    int VectorBytes() const { return 16 << std::min<int>(shape_.vexLength, 2); }

    // The size in bytes that an operand's size letter stands for; the fixed sizes come
    // ready with the template.
    int SizeOf(const InstructionTemplate::Operand& operand) const {
        // Examples: 'z' with an 8-byte operand size gives 4; 'p' gives 4, 6 or 10 for operand
        // sizes 2, 4 and 8; an unknown letter gives 0, which SizePrefix writes as nothing.
        if (operand.bytes != 0) {
            return operand.bytes;
        }
        switch (operand.size) {
            case 'v':
                return operandSize_;
            case 'z':
                return operandSize_ == 2 ? 2 : 4;
            case 'y':
                return (Is64() && RexW()) ? 8 : 4;
            case 'k':
                return Is64() ? 8 : 4;
            case 'p':
                return operandSize_ == 2 ? 4 : operandSize_ == 4 ? 6 : 10;
            case 'x':
                return VectorBytes();
            case 'h':
                return VectorBytes() / 2;
            default:
                return 0;
        }
    }

    bool Expand(const InstructionTemplate& form) {
        // The size is set from the outer template first, and set again below when the group entry
        // is a stack operation.
        operandSize_ = OperandSize(form.StackOperation());
        // A group entry brings its mnemonic, and its operands when it names them.
        const InstructionTemplate* named = &form;
        const InstructionTemplate* operands = &form;
        // The reg field picks one of the group's entries; a missing group or an undefined entry
        // turns the whole instruction into data.
        if (form.Group() >= 0) {
            const InstructionTemplate* group = GroupTemplates(form.Group());
            if (group == nullptr || !group[Reg()].Defined()) {
                return false;
            }
            named = &group[Reg()];
            if (named->StackOperation()) {
                operandSize_ = OperandSize(true);
            }
            if (named->HasOperandList()) {
                operands = named;
            }
        }
        AppendPrefixWords();
        if (!ExpandMnemonic(*named)) {
            return false;
        }
        std::array<OperandPlace, InstructionTemplate::kMaxOperands> places;
        std::size_t count = 0;
        bool sizeEvident = false;
        for (const InstructionTemplate::Operand& operand : *operands) {
            // The first operand pads the mnemonic column, the others follow a separator; an
            // operand that writes nothing takes its padding or separator back.
            std::size_t before = out_.Size();
            if (count == 0) {
                // before counts everything written so far, prefix words included: "mov" (3
                // characters) gets 5 blanks to reach column 8, while "lock cmpxchg" gets 1.
                out_.AppendBlanks(before < 8 ? 8 - before : 1);
            } else {
                out_.Append(", ");
            }
            OperandPlace& place = places[count];
            place = {out_.Size(), false, 0};
            bool tellsSize = false;
            if (!FormatOperand(*operands, operand, place, tellsSize)) {
                return false;
            }
            sizeEvident = sizeEvident || tellsSize;
            // An operand that writes nothing, such as 'B' outside VEX, loses its separator and
            // does not count, so its place is reused.
            if (out_.Size() == place.begin) {
                out_.Truncate(before);
                continue;
            }
            // The mask is written directly after the first operand that is written, which is the
            // destination.
            if (++count == 1) {
                AppendEvexMasking();
            }
        }
        // Example: a memory destination with an immediate that has a size letter has no operand
        // that shows the size, so the memory operand gets a prefix such as "byte ptr "; a
        // general-register operand ('G') shows the size, and no prefix is written.
        if (form.ForceSizePrefix() || !sizeEvident) {
            // From the last operand back, so that the places before stay where they are.
            for (std::size_t i = count; i-- > 0;) {
                if (places[i].memory) {
                    out_.Insert(places[i].begin, SizePrefix(places[i].size));
                }
            }
        }
        return true;
    }

    // The opmask and zeroing of the destination.
    void AppendEvexMasking() {
        if (shape_.encoding != OpcodeEncoding::Evex) {
            return;
        }
        // Mask 0 means no opmask; mask 3 with zeroing writes "{k3}{z}".
        if (shape_.evexMask != 0) {
            out_.Append("{k");
            out_.AppendDecimal(shape_.evexMask);
            out_.Append('}');
        }
        if (shape_.evexZeroing) {
            out_.Append("{z}");
        }
    }

    bool ExpandMnemonic(const InstructionTemplate& form) {
        if (vexMnemonic_) {
            out_.Append('v');
        }
        std::string_view mnemonic = form.Mnemonic();
        if (form.PlainMnemonic()) {
            out_.Append(mnemonic);
            return true;
        }
        // Outside plain mnemonics, "{a|b|c}" picks a choice by operand size (2, 4, 8), and '@'
        // with the next letter writes a suffix; with operand size 4, "{w|d|q}" writes d.
        std::size_t i = 0;
        while (i < mnemonic.size()) {
            std::size_t special = i;
            while (special < mnemonic.size() && mnemonic[special] != '{' &&
                   mnemonic[special] != '@') {
                ++special;
            }
            out_.Append(mnemonic.substr(i, special - i));
            if (special == mnemonic.size()) {
                break;
            }
            i = special;
            if (mnemonic[i] == '{') {
                std::size_t end = mnemonic.find('}', i);
                if (end == std::string_view::npos) {
                    return false;
                }
                std::string_view choices = mnemonic.substr(i + 1, end - i - 1);
                int pick = operandSize_ == 2 ? 0 : operandSize_ == 4 ? 1 : 2;
                for (int skip = 0; skip < pick; ++skip) {
                    // If there are fewer choices than pick, find gives npos and npos + 1 wraps to
                    // 0, so the last choice is taken again: "a|b" with pick 2 writes b.
                    choices.remove_prefix(choices.find('|') + 1);
                }
                out_.Append(choices.substr(0, choices.find('|')));
                i = end + 1;
            } else if (i + 1 < mnemonic.size()) {
                char marker = mnemonic[i + 1];
                if (marker == 'o') {
                    out_.Append(operandSize_ == 2 ? 'w' : operandSize_ == 4 ? 'd' : 'q');
                } else if (marker == 'y') {
                    out_.Append(RexW() ? 'q' : 'd');
                } else if (marker == 'w') {
                    out_.Append(RexW() ? 'd' : 's');
                } else if (marker == 'b') {
                    out_.Append(RexW() ? 'w' : 'b');
                } else if (marker == 'e') {
                    out_.Append(RexW() ? "64" : "32");
                } else if (marker == 'f') {
                    out_.Append(RexW() ? "16" : "8");
                } else if (marker == 'k') {
                    // An implied prefix of 66 picks b or d by W; any other picks w or q.
                    bool bytes = shape_.vexImpliedPrefix == 1;
                    out_.Append(bytes ? (RexW() ? 'd' : 'b') : (RexW() ? 'q' : 'w'));
                } else if (marker == 'K') {
                    static constexpr char kWidths[] = {'w', 'b', 'w', 'd'};
                    // The implied prefix 0 to 3 picks w, b, w or d, except that F2 with W gives q.
                    out_.Append(shape_.vexImpliedPrefix == 3 && RexW()
                                    ? 'q'
                                    : kWidths[shape_.vexImpliedPrefix]);
                } else if (marker == 'u') {
                    out_.Append(shape_.vexImpliedPrefix == 1 ? "bw" : RexW() ? "dq" : "wd");
                }
                i += 2;
            } else {
                break;
            }
        }
        return true;
    }

    std::string_view GeneralRegister(int number, int size) const {
        switch (size) {
            case 1:
                // Any REX byte, even 40 with no bits set, as well as VEX or a number of 8 or more,
                // selects spl to dil naming: number 6 is dh without REX and sil with a bare 40
                // prefix.
                return (RexBits() != 0 || shape_.rex != 0 || number >= 8 || Vex())
                           ? kRegisters8[number]
                           : kRegisters8Legacy[number & 7];
            case 2:
                return kRegisters16[number];
            case 8:
                return kRegisters64[number];
            // Size 4, and any size not listed, gives the 32-bit names.
            default:
                return kRegisters32[number];
        }
    }

    void AppendVectorRegister(int number, char sizeLetter) {
        int length = shape_.vexLength;
        // 'x' follows the vector length, 'h' is one step smaller (but not below xmm), and any
        // other letter is xmm; length 1 with 'h' is xmm and length 2 with 'x' is zmm.
        if (sizeLetter == 'h') {
            length = length > 0 ? length - 1 : 0;
        } else if (sizeLetter != 'x') {
            length = 0;
        }
        static constexpr const char* kNames[] = {"xmm", "ymm", "zmm"};
        out_.Append(kNames[std::min(length, 2)]);
        out_.AppendDecimal(number);
    }

    // A register named by a letter and its number: control, debug, test and mask registers.
    void AppendNumberedRegister(std::string_view prefix, int number) {
        out_.Append(prefix);
        out_.AppendDecimal(number);
    }

    // A false result turns the whole instruction into data. tellsSize reports whether this operand
    // shows the operand size, in which case memory operands need no size prefix.
    bool FormatOperand(const InstructionTemplate& form, const InstructionTemplate::Operand& operand,
                       OperandPlace& place, bool& tellsSize) {
        switch (operand.kind) {
            case InstructionTemplate::OperandKind::SizedRegister:
                tellsSize = true;
                // Register numbers of 8 or more are not accepted for a sized register.
                if (operand.sizedRegister >= 8) {
                    return false;
                }
                out_.Append(GeneralRegister(operand.sizedRegister, operandSize_));
                return true;
            case InstructionTemplate::OperandKind::Text:
                tellsSize = true;
                out_.Append(form.Text(operand));
                return true;
            case InstructionTemplate::OperandKind::SilentText:
                out_.Append(form.Text(operand));
                return true;
            case InstructionTemplate::OperandKind::Addressed:
                break;
        }
        char method = operand.method;
        char sizeLetter = operand.size;
        char target = operand.target;
        int size = SizeOf(operand);
        std::uint8_t rex = RexBits();
        // REX.R and REX.B extend reg and rm to 0 to 15: ModRM D8 with REX 45 gives reg 3 | 8 = 11
        // and rm 0 | 8 = 8.
        int reg = Reg() | ((rex & 0x04) ? 8 : 0);
        int rm = Rm() | ((rex & 0x01) ? 8 : 0);
        // EVEX reaches vector registers 16 to 31 through R' and, for a register operand by
        // rm, X.
        bool evex = shape_.encoding == OpcodeEncoding::Evex;
        int vectorReg = reg | (evex && shape_.evexHighRegister ? 16 : 0);
        int vectorRm = rm | (evex && (rex & 0x02) ? 16 : 0);
        // An addressed operand shows the size when it has no size letter; the cases below that set
        // tellsSize override this.
        tellsSize = sizeLetter == ' ';
        switch (method) {
            case 'E':
                if (RegisterForm()) {
                    out_.Append(GeneralRegister(rm, size));
                    return true;
                }
                return FormatMemory(size, place);
            case 'M':
                // 'M' accepts only a memory form; a register form makes the instruction data.
                return !RegisterForm() && FormatMemory(size, place);
            case 'R':
                // Outside map 0F, 'R' requires a register form; in 0F, rm is named as a register
                // whatever mod is.
                if (!RegisterForm() && shape_.map != capture::kMap0F) {
                    return false;
                }
                out_.Append(GeneralRegister(rm, size));
                return true;
            case 'G':
                tellsSize = true;
                out_.Append(GeneralRegister(reg, size));
                return true;
            case 'Z':
                tellsSize = true;
                // The register comes from the low three opcode bits, extended by REX.B: opcode 5B
                // gives register 3, or 11 with REX.B.
                out_.Append(GeneralRegister((shape_.opcode & 0x07) | ((rex & 0x01) ? 8 : 0), size));
                return true;
            case 'L':
                tellsSize = true;
                // The register comes from the low four bits of the VEX register field.
                out_.Append(GeneralRegister(shape_.vexRegister & 0x0F, size));
                return true;
            case 'S':
                tellsSize = true;
                if (kSegments[Reg()].empty()) {
                    return false;
                }
                out_.Append(kSegments[Reg()]);
                return true;
            case 'C':
                tellsSize = true;
                AppendNumberedRegister("C", reg);
                return true;
            case 'D':
                tellsSize = true;
                AppendNumberedRegister("D", reg);
                return true;
            case 'T':
                tellsSize = true;
                // 'T' and 'P' take Reg() without REX.R, so their numbers stay within 0 to 7.
                AppendNumberedRegister("T", Reg());
                return true;
            case 'P':
                tellsSize = true;
                AppendNumberedRegister("MM", Reg());
                return true;
            case 'N':
                tellsSize = true;
                AppendNumberedRegister("MM", Rm());
                // Like 'U' below, the register is written first, but a memory form still fails.
                return RegisterForm();
            case 'Q':
                if (RegisterForm()) {
                    AppendNumberedRegister("MM", Rm());
                    return true;
                }
                return FormatMemory(size, place);
            case 'V':
                tellsSize = true;
                AppendVectorRegister(vectorReg, sizeLetter);
                return true;
            case 'U':
                tellsSize = true;
                AppendVectorRegister(vectorRm, sizeLetter);
                return RegisterForm();
            case 'W':
                if (RegisterForm()) {
                    AppendVectorRegister(vectorRm, sizeLetter);
                    return true;
                }
                return FormatVectorMemory(size, place);
            case 'B':
                // Outside VEX nothing is written, and Expand then removes the separator.
                tellsSize = Vex();
                if (Vex() && sizeLetter == 'k') {
                    // With size letter 'k', the low three bits of the VEX register field name a
                    // mask register.
                    AppendNumberedRegister("k", shape_.vexRegister & 0x07);
                } else if (Vex()) {
                    AppendVectorRegister(shape_.vexRegister & (evex ? 0x1F : 0x0F), sizeLetter);
                }
                return true;
            case 'K':
                tellsSize = true;
                AppendNumberedRegister("k", Reg());
                return true;
            case 'X':
                tellsSize = true;
                if (RegisterForm()) {
                    AppendNumberedRegister("k", Rm());
                    return true;
                }
                return FormatMemory(size, place);
            case 'Y':
                tellsSize = true;
                // The register number is the upper four bits of the immediate byte: an immediate
                // of 50 hex names register 5.
                AppendVectorRegister(code_[shape_.immediateOffset] >> 4, sizeLetter);
                return true;
            case 'F':
                tellsSize = true;
                out_.Append("st(");
                out_.AppendDecimal(Rm());
                out_.Append(')');
                return true;
            case 'I':
            case 'H':
                // 'H' writes the immediate as a signed value, and 'I' as unsigned with a $.
                return FormatImmediate(method == 'H');
            case 'J':
                return FormatRelative(target);
            case 'O':
                return FormatOffset(size, place);
            case 'A':
                return FormatFarPointer();
            default:
                return false;
        }
    }

    // Sizes 1, 2 and 4 are sign-extended; any other size reads 8 bytes. memcpy reads at any
    // alignment.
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
        // The unread high bytes stay zero, so the value is zero-extended.
        std::uint64_t value = 0;
        std::memcpy(&value, code_ + offset, size);
        return value;
    }

    // The first immediate operand takes the instruction's first immediate, the next one the
    // second (enter, extrq, insertq).
    bool NextImmediate(std::size_t& offset, int& size) {
        // The second immediate starts right after the first: a 2-byte first immediate puts a
        // 1-byte second one at immediateOffset + 2. A third request fails, and the instruction
        // becomes data.
        if (immediatesTaken_ == 0 && shape_.immediateSize != 0) {
            offset = shape_.immediateOffset;
            size = shape_.immediateSize;
        } else if (immediatesTaken_ == 1 && shape_.secondImmediateSize != 0) {
            offset = shape_.immediateOffset + shape_.immediateSize;
            size = shape_.secondImmediateSize;
        } else {
            return false;
        }
        ++immediatesTaken_;
        return true;
    }

    // A callback works on one operand's text, or a part of it, as a string of its own: it is
    // handed what was written since `from` and may lengthen it. Only decoders with callbacks
    // pay for the copy.
    template <typename Call>
    void Offer(std::size_t from, Call call) {
        // Only the text from `from` on is copied and replaced; what lies before it is untouched.
        std::string text = out_.Tail(from);
        call(text);
        out_.Truncate(from);
        out_.Append(text);
    }

    bool FormatImmediate(bool isSigned) {
        std::size_t offset;
        int size;
        if (!NextImmediate(offset, size)) {
            return false;
        }
        std::size_t begin = out_.Size();
        if (isSigned) {
            // Signed immediates use the signed hex form; unsigned ones get a $ and two hex digits
            // per byte, so a 1-byte immediate gets two.
            out_.AppendSignedHex(ReadSigned(offset, size), size * 2);
        } else {
            out_.Append('$');
            out_.AppendHex(ReadUnsigned(offset, size), size * 2);
        }
        if (decoder_.operandComment) {
            Offer(begin, [&](std::string& text) {
                // The callback receives the address of the immediate bytes, not the address of the
                // instruction.
                decoder_.operandComment(decoder_.userValue, address_ + offset, size, text,
                                        isSigned);
            });
        }
        return true;
    }

    bool FormatRelative(char kind) {
        std::size_t offset;
        int size;
        if (!NextImmediate(offset, size)) {
            return false;
        }
        std::int64_t displacement = ReadSigned(offset, size);
        // The target is counted from the end of the instruction: a 2-byte jump at 401000 hex with
        // displacement -2 targets 401000 itself. Outside 64-bit mode the target is cut to 32 bits.
        std::uint64_t target = address_ + shape_.length + displacement;
        if (!Is64()) {
            target &= 0xFFFFFFFF;
        }
        std::size_t begin = out_.Size();
        // The text shows the displacement, not the target; the callback receives the target and
        // may replace the text. 'c' uses the call callback and any other kind the jump callback.
        out_.AppendSignedHex(displacement, size * 2);
        TDisAsm::SymbolCallback callback =
            kind == 'c' ? decoder_.callTargetSymbol : decoder_.jumpTargetSymbol;
        if (callback) {
            Offer(begin, [&](std::string& text) {
                callback(decoder_.userValue, address_ + offset, target, text);
            });
        }
        return true;
    }

    bool FormatFarPointer() {
        std::size_t offset;
        int size;
        if (!NextImmediate(offset, size)) {
            return false;
        }
        out_.Append('$');
        // The 2-byte selector follows the offset bytes and is written first, as selector:offset.
        out_.AppendHex(ReadUnsigned(offset + size, 2), 4);
        out_.Append(":$");
        out_.AppendHex(ReadUnsigned(offset, size), size * 2);
        return true;
    }

    void AppendSegmentOverride(MemoryOperand& description) {
        std::string_view segment = SegmentPrefixName(shape_.segmentPrefix);
        if (segment.empty()) {
            return;
        }
        // The name is a literal, so data() is NUL-terminated for MemoryOperand.
        description.segment = segment.data();
        out_.Append(segment);
        out_.Append(':');
    }

    // The value written since `from` may be named by the value callback.
    void OfferValue(std::size_t from, std::uint64_t valueAddress, std::uint64_t value) {
        if (decoder_.valueSymbol) {
            Offer(from, [&](std::string& text) {
                decoder_.valueSymbol(decoder_.userValue, valueAddress, value, text);
            });
        }
    }

    // The memory operand is complete from `place.begin` on.
    void Notify(const MemoryOperand& description, int size, OperandPlace& place) {
        place.memory = true;
        place.size = size;
        if (decoder_.memoryOperand) {
            Offer(place.begin, [&](std::string& text) {
                decoder_.memoryOperand(decoder_.userValue, description, size, text);
            });
        }
    }

    bool FormatOffset(int size, OperandPlace& place) {
        std::size_t offset;
        int width;
        if (!NextImmediate(offset, width)) {
            return false;
        }
        MemoryOperand description;
        std::uint64_t value = ReadUnsigned(offset, width);
        // For this form the whole immediate is the absolute address, so it also becomes the
        // displacement in the description.
        description.displacement = static_cast<std::int64_t>(value);
        AppendSegmentOverride(description);
        out_.Append('[');
        std::size_t valueBegin = out_.Size();
        out_.Append('$');
        out_.AppendHex(value, 4);
        // A 2-byte address is not offered to the value callback.
        if (width != 2) {
            OfferValue(valueBegin, address_ + offset, value);
        }
        out_.Append(']');
        Notify(description, size, place);
        return true;
    }

    // EVEX memory operands: a broadcast element ("{1to16}") and displacements counted in
    // units of the operand (disp8*N).
    bool FormatVectorMemory(int size, OperandPlace& place) {
        if (shape_.encoding != OpcodeEncoding::Evex) {
            return FormatMemory(size, place);
        }
        int element = RexW() ? 8 : 4;
        // W selects 8-byte elements and otherwise 4. A broadcast applies only when the operand is
        // wider than one element: 64 bytes with 4-byte elements gives "{1to16}", and the memory
        // size reported becomes one element.
        bool broadcast = shape_.evexBroadcast && size > element;
        // The element size also becomes the displacement unit, so the disp8*N scaling follows the
        // reported size.
        if (!FormatMemory(broadcast ? element : size, place, broadcast ? element : size)) {
            return false;
        }
        if (broadcast) {
            out_.Append("{1to");
            out_.AppendDecimal(size / element);
            out_.Append('}');
        }
        return true;
    }

    bool FormatMemory(int size, OperandPlace& place, int displacementUnit = 1) {
        MemoryOperand description;
        AppendSegmentOverride(description);
        out_.Append('[');
        std::uint8_t rex = RexBits();
        int mod = Modrm() >> 6;
        std::int64_t displacement =
            shape_.displacementSize ? ReadSigned(shape_.displacementOffset, shape_.displacementSize)
                                    : 0;
        // Only 1-byte displacements are scaled: a disp8 of 2 with a 64-byte unit becomes 128.
        if (shape_.displacementSize == 1) {
            displacement *= displacementUnit;
        }
        description.displacement = displacement;
        // The value callbacks below receive the address of the displacement bytes.
        std::uint64_t valueAddress = address_ + shape_.displacementOffset;
        if (shape_.addressSize == 2) {
            // In 16-bit addressing, mod 0 with rm 6 means an absolute address with no base.
            if (mod == 0 && Rm() == 6) {
                out_.Append('$');
                out_.AppendHex(static_cast<std::uint16_t>(displacement), 4);
                out_.Append(']');
                NotifyAbsolute16(description, size, place);
                return true;
            }
            description.base = k16BitBases[Rm()].data();
            out_.Append(k16BitBases[Rm()]);
        } else if (shape_.ripRelative) {
            // The target is counted from the end of the instruction, and the text shows the
            // displacement. The base is rip for 8-byte addressing and eip otherwise.
            std::uint64_t target = address_ + shape_.length + displacement;
            description.base = shape_.addressSize == 8 ? "rip" : "eip";
            description.ripTarget = target;
            out_.Append(description.base);
            std::size_t valueBegin = out_.Size();
            out_.AppendSignedHex(displacement, 8);
            OfferValue(valueBegin, valueAddress, target);
            out_.Append(']');
            Notify(description, size, place);
            return true;
        } else {
            const std::string_view* names = shape_.addressSize == 8 ? kRegisters64 : kRegisters32;
            int base = Rm();
            bool hasBase = true;
            std::string_view indexName;
            if (shape_.hasSib) {
                base = shape_.sib & 0x07;
                int index = ((shape_.sib >> 3) & 0x07) | ((rex & 0x02) ? 8 : 0);
                // Index 4 without REX.X means no index; with REX.X the index is 12 and is written.
                if (index != 4) {
                    indexName = names[index];
                    description.index = indexName.data();
                    description.scale = 1 << (shape_.sib >> 6);
                }
                // With a SIB byte, base 5 under mod 0 means no base, only a displacement.
                hasBase = !(base == 5 && mod == 0);
            } else if (mod == 0 && base == 5) {
                hasBase = false;
            }
            if (hasBase) {
                std::string_view baseName = names[base | ((rex & 0x01) ? 8 : 0)];
                description.base = baseName.data();
                out_.Append(baseName);
            }
            if (description.index) {
                if (hasBase) {
                    out_.Append('+');
                }
                out_.Append(indexName);
                if (description.scale > 1) {
                    out_.Append('*');
                    out_.AppendDecimal(description.scale);
                }
            }
            // With neither base nor index, the operand is only an absolute address, written with a
            // $ and offered to the value callback.
            if (!hasBase && !description.index) {
                std::size_t valueBegin = out_.Size();
                out_.Append('$');
                out_.AppendHex(static_cast<std::uint32_t>(displacement), 4);
                OfferValue(valueBegin, valueAddress, static_cast<std::uint32_t>(displacement));
                out_.Append(']');
                Notify(description, size, place);
                return true;
            }
        }
        if (shape_.displacementSize == 1) {
            // A 1-byte displacement is written in the signed hex form.
            out_.AppendSignedHex(displacement, 2);
        } else if (shape_.displacementSize != 0) {
            int digits = shape_.displacementSize * 2;
            // 2- and 4-byte displacements are zero-extended and written after "+$"; a 4-byte one
            // is given a width of 4, not 8.
            std::uint64_t value = shape_.displacementSize == 2
                                      ? static_cast<std::uint16_t>(displacement)
                                      : static_cast<std::uint32_t>(displacement);
            std::size_t valueBegin = out_.Size();
            out_.Append("+$");
            out_.AppendHex(value, digits == 8 ? 4 : digits);
            // Only 4-byte displacements are offered to the value callback.
            if (shape_.displacementSize == 4) {
                OfferValue(valueBegin, valueAddress, value);
            }
        }
        out_.Append(']');
        Notify(description, size, place);
        return true;
    }

    // A 16-bit absolute address reaches the memory-operand notification with an empty text,
    // and what the notification adds is not written: the decoder has always treated this
    // form so, and its callers' listings are not to change.
    void NotifyAbsolute16(const MemoryOperand& description, int size, OperandPlace& place) {
        place.memory = true;
        place.size = size;
        if (decoder_.memoryOperand) {
            std::string untold;
            decoder_.memoryOperand(decoder_.userValue, description, size, untold);
        }
    }

    void AppendPrefixWords() {
        if (shape_.lockPrefix) {
            out_.Append("lock ");
        }
        // No repeat word is written when the prefix picked the form, or under VEX.
        if (shape_.lastRepPrefix != 0 && !repeatUsed_ && !Vex()) {
            bool string = shape_.map == capture::kMapOneByte &&
                          ((shape_.opcode >= 0x6C && shape_.opcode <= 0x6F) ||
                           (shape_.opcode >= 0xA4 && shape_.opcode <= 0xA7) ||
                           (shape_.opcode >= 0xAA && shape_.opcode <= 0xAF));
            bool compares = shape_.opcode == 0xA6 || shape_.opcode == 0xA7 ||
                            shape_.opcode == 0xAE || shape_.opcode == 0xAF;
            if (shape_.lastRepPrefix == 0xF3) {
                // F3 writes repe on the comparing string opcodes (A6, A7, AE, AF) and rep
                // otherwise; F2 writes repne on string opcodes and bnd on all others.
                out_.Append(string && compares ? "repe " : "rep ");
            } else if (shape_.lastRepPrefix == 0xF2) {
                out_.Append(string ? "repne " : "bnd ");
            }
        }
        bool indirectBranch = shape_.map == capture::kMapOneByte && shape_.opcode == 0xFF &&
                              (Reg() == 2 || Reg() == 4);
        // A 3E prefix on FF /2 or FF /4 writes notrack.
        if (shape_.segmentPrefix == 0x3E && indirectBranch) {
            out_.Append("notrack ");
        }
    }

    // Sizes 6 and 0 get no prefix, and any size not listed, such as 1, gets "byte ptr ".
    static std::string_view SizePrefix(int size) {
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
    // Wraps the caller's string; Size, Truncate and Insert positions are offsets into that string.
    LineText out_;
    // Set by Expand before any operand or mnemonic reads it.
    int operandSize_ = 4;
    // How many of the instruction's immediates have been used; see NextImmediate.
    int immediatesTaken_ = 0;
    bool repeatUsed_ = false;       // F2/F3 chose the form
    bool operandSizeUsed_ = false;  // 66 chose the form
    // Set during selection; makes ExpandMnemonic write 'v' first.
    bool vexMnemonic_ = false;
};

}  // namespace

std::size_t TDisAsm::Decode(const std::uint8_t* code, std::size_t available, std::uint64_t address,
                            std::string& text) const {
    InstructionShape shape = capture::MeasureInstruction(code, available, mode_);
    // A zero length returns 0 with an empty text.
    if (shape.length == 0) {
        text.clear();
        return 0;
    }
    // An invalid shape or a failed format writes the DB line, and the measured length is still
    // returned, so decoding can continue after these bytes.
    if (!shape.valid || !Formatter(*this, code, shape, address, text).Format()) {
        DataText(code, shape.length, text);
    }
    return shape.length;
}

TDisAsm::Instruction TDisAsm::Decode(const std::uint8_t* code, std::size_t available,
                                     std::uint64_t address) const {
    // Wraps the string overload and returns the length together with the text.
    Instruction instruction;
    instruction.length = Decode(code, available, address, instruction.text);
    return instruction;
}

}  // namespace rudevudid::delivery
