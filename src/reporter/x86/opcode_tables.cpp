/*
 * Constant x86 decode tables, all fixed before the program starts: two 256-entry opcode maps
 * indexed by opcode byte, rows of group mnemonics picked by the ModR/M reg field, and x87 forms
 * for the escapes D8 to DF. A reader looks up the byte in kOneByteMap, follows the 'E' entry at 0F
 * into k0FMap, and for a template starting with @gN asks GroupTemplates for row N and takes the
 * entry at the reg field. The one-byte entries D8 to DF carry only their letter; their text comes
 * from FpuMemoryTemplate for memory operands and from FpuRegisterTemplate for register operands.
 * All tables are read-only, so lookups may come in any order.
 */
#include "reporter/x86/opcode_tables.h"

#include <array>

namespace rudevudid::delivery {

// clang-format off
constinit const OpcodeEntry kOneByteMap[256] = {
    // 00
    {'m', "add Eb,Gb"}, {'m', "add Ev,Gv"}, {'m', "add Gb,Eb"}, {'m', "add Gv,Ev"},
    {'b', "add al,Ib"}, {'z', "add @eax,Iz"}, {'.', "push es", k32BitOnly}, {'.', "pop es", k32BitOnly},
    {'m', "or Eb,Gb"}, {'m', "or Ev,Gv"}, {'m', "or Gb,Eb"}, {'m', "or Gv,Ev"},
    {'b', "or al,Ib"}, {'z', "or @eax,Iz"}, {'.', "push cs", k32BitOnly}, {'E'},
    // 10
    {'m', "adc Eb,Gb"}, {'m', "adc Ev,Gv"}, {'m', "adc Gb,Eb"}, {'m', "adc Gv,Ev"},
    {'b', "adc al,Ib"}, {'z', "adc @eax,Iz"}, {'.', "push ss", k32BitOnly}, {'.', "pop ss", k32BitOnly},
    {'m', "sbb Eb,Gb"}, {'m', "sbb Ev,Gv"}, {'m', "sbb Gb,Eb"}, {'m', "sbb Gv,Ev"},
    {'b', "sbb al,Ib"}, {'z', "sbb @eax,Iz"}, {'.', "push ds", k32BitOnly}, {'.', "pop ds", k32BitOnly},
    // 20
    {'m', "and Eb,Gb"}, {'m', "and Ev,Gv"}, {'m', "and Gb,Eb"}, {'m', "and Gv,Ev"},
    {'b', "and al,Ib"}, {'z', "and @eax,Iz"}, {'P'}, {'.', "daa", k32BitOnly},
    {'m', "sub Eb,Gb"}, {'m', "sub Ev,Gv"}, {'m', "sub Gb,Eb"}, {'m', "sub Gv,Ev"},
    {'b', "sub al,Ib"}, {'z', "sub @eax,Iz"}, {'P'}, {'.', "das", k32BitOnly},
    // 30
    {'m', "xor Eb,Gb"}, {'m', "xor Ev,Gv"}, {'m', "xor Gb,Eb"}, {'m', "xor Gv,Ev"},
    {'b', "xor al,Ib"}, {'z', "xor @eax,Iz"}, {'P'}, {'.', "aaa", k32BitOnly},
    {'m', "cmp Eb,Gb"}, {'m', "cmp Ev,Gv"}, {'m', "cmp Gb,Eb"}, {'m', "cmp Gv,Ev"},
    {'b', "cmp al,Ib"}, {'z', "cmp @eax,Iz"}, {'P'}, {'.', "aas", k32BitOnly},
    // 40
    {'.', "inc Zv"}, {'.', "inc Zv"}, {'.', "inc Zv"}, {'.', "inc Zv"},
    {'.', "inc Zv"}, {'.', "inc Zv"}, {'.', "inc Zv"}, {'.', "inc Zv"},
    {'.', "dec Zv"}, {'.', "dec Zv"}, {'.', "dec Zv"}, {'.', "dec Zv"},
    {'.', "dec Zv"}, {'.', "dec Zv"}, {'.', "dec Zv"}, {'.', "dec Zv"},
    // 50
    {'.', "!push Zv"}, {'.', "!push Zv"}, {'.', "!push Zv"}, {'.', "!push Zv"},
    {'.', "!push Zv"}, {'.', "!push Zv"}, {'.', "!push Zv"}, {'.', "!push Zv"},
    {'.', "!pop Zv"}, {'.', "!pop Zv"}, {'.', "!pop Zv"}, {'.', "!pop Zv"},
    {'.', "!pop Zv"}, {'.', "!pop Zv"}, {'.', "!pop Zv"}, {'.', "!pop Zv"},
    // 60
    {'.', "{pushaw|pushad|pushad}", k32BitOnly}, {'.', "{popaw|popad|popad}", k32BitOnly}, {'m', "bound Gv,Mv"}, {'m', "arpl Ew,Gw"},
    {'P'}, {'P'}, {'P'}, {'P'},
    {'z', "!push Iz"}, {'Z', "imul Gv,Ev,Iz"}, {'b', "!push Hb"}, {'B', "imul Gv,Ev,Hb"},
    {'.', "insb"}, {'.', "ins@o"}, {'.', "outsb"}, {'.', "outs@o"},
    // 70
    {'j', "jo Jbj"}, {'j', "jno Jbj"}, {'j', "jb Jbj"}, {'j', "jnb Jbj"},
    {'j', "jz Jbj"}, {'j', "jnz Jbj"}, {'j', "jbe Jbj"}, {'j', "jnbe Jbj"},
    {'j', "js Jbj"}, {'j', "jns Jbj"}, {'j', "jp Jbj"}, {'j', "jnp Jbj"},
    {'j', "jl Jbj"}, {'j', "jnl Jbj"}, {'j', "jle Jbj"}, {'j', "jnle Jbj"},
    // 80
    {'B', "@g1 Eb,Ib"}, {'Z', "@g1 Ev,Iz"}, {'B', "@g1 Eb,Ib", k32BitOnly}, {'B', "@g1 Ev,Hb"},
    {'m', "test Eb,Gb"}, {'m', "test Ev,Gv"}, {'m', "xchg Eb,Gb"}, {'m', "xchg Ev,Gv"},
    {'m', "mov Eb,Gb"}, {'m', "mov Ev,Gv"}, {'m', "mov Gb,Eb"}, {'m', "mov Gv,Ev"},
    {'m', "mov Ev,Sw"}, {'m', "lea Gv,M "}, {'m', "mov Sw,Ew"}, {'m', "@g10"},
    // 90
    {'.', "nop"}, {'.', "xchg Zv,@eax"}, {'.', "xchg Zv,@eax"}, {'.', "xchg Zv,@eax"},
    {'.', "xchg Zv,@eax"}, {'.', "xchg Zv,@eax"}, {'.', "xchg Zv,@eax"}, {'.', "xchg Zv,@eax"},
    {'.', "{cbw|cwde|cdqe}"}, {'.', "{cwd|cdq|cqo}"}, {'p', "call Ap", k32BitOnly}, {'.', "wait"},
    {'.', "!{pushfw|pushfd|pushfq}"}, {'.', "!{popfw|popfd|popfq}"}, {'.', "sahf"}, {'.', "lahf"},
    // A0
    {'o', "mov al,Ob"}, {'o', "mov @eax,Ov"}, {'o', "mov Ob,al"}, {'o', "mov Ov,@eax"},
    {'.', "movsb"}, {'.', "movs@o"}, {'.', "cmpsb"}, {'.', "cmps@o"},
    {'b', "test al,Ib"}, {'z', "test @eax,Iz"}, {'.', "stosb"}, {'.', "stos@o"},
    {'.', "lodsb"}, {'.', "lods@o"}, {'.', "scasb"}, {'.', "scas@o"},
    // B0
    {'b', "mov Zb,Ib"}, {'b', "mov Zb,Ib"}, {'b', "mov Zb,Ib"}, {'b', "mov Zb,Ib"},
    {'b', "mov Zb,Ib"}, {'b', "mov Zb,Ib"}, {'b', "mov Zb,Ib"}, {'b', "mov Zb,Ib"},
    {'v', "mov Zv,Iv"}, {'v', "mov Zv,Iv"}, {'v', "mov Zv,Iv"}, {'v', "mov Zv,Iv"},
    {'v', "mov Zv,Iv"}, {'v', "mov Zv,Iv"}, {'v', "mov Zv,Iv"}, {'v', "mov Zv,Iv"},
    // C0
    {'B', "@g2 Eb,Ib"}, {'B', "@g2 Ev,Ib"}, {'w', "!ret Iw"}, {'.', "!ret"},
    {'m', "les Gz,Mp"}, {'m', "lds Gz,Mp"}, {'B', "@g11 Eb,Ib"}, {'Z', "@g12 Ev,Iz"},
    {'e', "!enter Iw,Ib"}, {'.', "!leave"}, {'w', "retf Iw"}, {'.', "retf"},
    {'.', "int3"}, {'b', "int Ib"}, {'.', "into", k32BitOnly}, {'.', "{iretw|iretd|iretq}"},
    // D0
    {'m', "@g2 Eb,1"}, {'m', "@g2 Ev,1"}, {'m', "@g2 Eb,=cl"}, {'m', "@g2 Ev,=cl"},
    {'b', "aam Ib", k32BitOnly}, {'b', "aad Ib", k32BitOnly}, {'x'}, {'.', "xlat"},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    // E0
    {'j', "loopnz Jbj"}, {'j', "loopz Jbj"}, {'j', "loop Jbj"}, {'j'},
    {'b', "in al,Ib"}, {'b', "in @eax,Ib"}, {'b', "out Ib,al"}, {'b', "out Ib,@eax"},
    {'J', "call Jzc"}, {'J', "jmp Jzj"}, {'p', "jmp Ap", k32BitOnly}, {'j', "jmp Jbj"},
    {'.', "in al,dx"}, {'.', "in @eax,dx"}, {'.', "out dx,al"}, {'.', "out dx,@eax"},
    // F0
    {'P'}, {'.', "int1"}, {'P'}, {'P'},
    {'.', "hlt"}, {'.', "cmc"}, {'G', "@g3"}, {'G', "@g4"},
    {'.', "clc"}, {'.', "stc"}, {'.', "cli"}, {'.', "sti"},
    {'.', "cld"}, {'.', "std"}, {'m', "@g5"}, {'m', "@g6"},
};

// The map of the byte after 0F. Entries 38 and 3A are 'E', escaping to the three-byte maps whose
// prefix forms FindSseTemplates holds under map numbers 2 and 3. Entry 0F is '3', whose mnemonic a
// trailing opcode byte picks. Entries 70 to 73, C2 and C4 to C6 have no template but carry
// kVexImmediate, so the length decoder counts their imm8 under VEX and EVEX as well. The
// template-less 'm' rows (10 to 17, 28 to 2F, 50 to 6F, 74 to 76, 7C to 7F, D0 to FE) take their
// text from the SSE tables.
constinit const OpcodeEntry k0FMap[256] = {
    // 00
    {'m', "@g7"}, {'m', "@g8"}, {'m', "lar Gv,Ew"}, {'m', "lsl Gv,Ew"},
    {'x'}, {'.', "syscall"}, {'.', "clts"}, {'.', "sysret"},
    {'.', "invd"}, {'.', "wbinvd"}, {'x'}, {'.', "ud2"},
    {'x'}, {'m', "@g9"}, {'.', "femms"}, {'3'},
    // 10
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m', "@g13"}, {'m', "nop Ev"}, {'m', "nop Ev"}, {'m', "nop Ev"},
    {'m', "nop Ev"}, {'m', "nop Ev"}, {'m', "nop Ev"}, {'m', "nop Ev"},
    // 20
    {'R', "mov Rk,Ck"}, {'R', "mov Rk,Dk"}, {'R', "mov Ck,Rk"}, {'R', "mov Dk,Rk"},
    {'T', "mov Rd,Td"}, {'x'}, {'T', "mov Td,Rd"}, {'x'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    // 30
    {'.', "wrmsr"}, {'.', "rdtsc"}, {'.', "rdmsr"}, {'.', "rdpmc"},
    {'.', "sysenter"}, {'.', "sysexit"}, {'.'}, {'.', "getsec"},
    {'E'}, {'x'}, {'E'}, {'x'},
    {'x'}, {'x'}, {'x'}, {'x'},
    // 40
    {'m', "cmovo Gv,Ev"}, {'m', "cmovno Gv,Ev"}, {'m', "cmovb Gv,Ev"}, {'m', "cmovnb Gv,Ev"},
    {'m', "cmovz Gv,Ev"}, {'m', "cmovnz Gv,Ev"}, {'m', "cmovbe Gv,Ev"}, {'m', "cmovnbe Gv,Ev"},
    {'m', "cmovs Gv,Ev"}, {'m', "cmovns Gv,Ev"}, {'m', "cmovp Gv,Ev"}, {'m', "cmovnp Gv,Ev"},
    {'m', "cmovl Gv,Ev"}, {'m', "cmovnl Gv,Ev"}, {'m', "cmovle Gv,Ev"}, {'m', "cmovnle Gv,Ev"},
    // 50
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    // 60
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    // 70
    {'B', nullptr, kVexImmediate}, {'B', nullptr, kVexImmediate}, {'B', nullptr, kVexImmediate}, {'B', nullptr, kVexImmediate},
    {'m'}, {'m'}, {'m'}, {'.', "emms"},
    {'Q', "vmread Ey,Gy"}, {'m', "vmwrite Gy,Ey"}, {'x'}, {'x'},
    {'m'}, {'m'}, {'m'}, {'m'},
    // 80
    {'J', "jo Jzj"}, {'J', "jno Jzj"}, {'J', "jb Jzj"}, {'J', "jnb Jzj"},
    {'J', "jz Jzj"}, {'J', "jnz Jzj"}, {'J', "jbe Jzj"}, {'J', "jnbe Jzj"},
    {'J', "js Jzj"}, {'J', "jns Jzj"}, {'J', "jp Jzj"}, {'J', "jnp Jzj"},
    {'J', "jl Jzj"}, {'J', "jnl Jzj"}, {'J', "jle Jzj"}, {'J', "jnle Jzj"},
    // 90
    {'m', "seto Eb"}, {'m', "setno Eb"}, {'m', "setb Eb"}, {'m', "setnb Eb"},
    {'m', "setz Eb"}, {'m', "setnz Eb"}, {'m', "setbe Eb"}, {'m', "setnbe Eb"},
    {'m', "sets Eb"}, {'m', "setns Eb"}, {'m', "setp Eb"}, {'m', "setnp Eb"},
    {'m', "setl Eb"}, {'m', "setnl Eb"}, {'m', "setle Eb"}, {'m', "setnle Eb"},
    // A0
    {'.', "!push fs"}, {'.', "!pop fs"}, {'.', "cpuid"}, {'m', "bt Ev,Gv"},
    {'B', "shld Ev,Gv,Ib"}, {'m', "shld Ev,Gv,=cl"}, {'x'}, {'x'},
    {'.', "!push gs"}, {'.', "!pop gs"}, {'.', "rsm"}, {'m', "bts Ev,Gv"},
    {'B', "shrd Ev,Gv,Ib"}, {'m', "shrd Ev,Gv,=cl"}, {'m', "@g14"}, {'m', "imul Gv,Ev"},
    // B0
    {'m', "cmpxchg Eb,Gb"}, {'m', "cmpxchg Ev,Gv"}, {'m', "lss Gv,Mp"}, {'m', "btr Ev,Gv"},
    {'m', "lfs Gv,Mp"}, {'m', "lgs Gv,Mp"}, {'m', "*movzx Gv,Eb"}, {'m', "*movzx Gv,Ew"},
    {'m', "jmpe"}, {'m', "ud1 Gv,Ev"}, {'B', "@g15 Ev,Ib"}, {'m', "btc Ev,Gv"},
    {'m', "bsf Gv,Ev"}, {'m', "bsr Gv,Ev"}, {'m', "*movsx Gv,Eb"}, {'m', "*movsx Gv,Ew"},
    // C0
    {'m', "xadd Eb,Gb"}, {'m', "xadd Ev,Gv"}, {'B', nullptr, kVexImmediate}, {'m', "movnti My,Gy"},
    {'B', nullptr, kVexImmediate}, {'B', nullptr, kVexImmediate}, {'B', nullptr, kVexImmediate}, {'m', "@g16"},
    {'.', "bswap Zv"}, {'.', "bswap Zv"}, {'.', "bswap Zv"}, {'.', "bswap Zv"},
    {'.', "bswap Zv"}, {'.', "bswap Zv"}, {'.', "bswap Zv"}, {'.', "bswap Zv"},
    // D0
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    // E0
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    // F0
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m'},
    {'m'}, {'m'}, {'m'}, {'m', "ud0 Gv,Ev"},
};

namespace {

// Groups; the entry number is the one the templates above name.
constinit const InstructionTemplate kGroups[][8] = {
    /* 0 */ {},
    /* 1 */ {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"},
    /* 2 */ {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"},
    /* 3 */ {"test Eb,Ib", "test Eb,Ib", "not Eb", "neg Eb", "mul Eb", "imul Eb", "div Eb", "idiv Eb"},
    /* 4 */ {"test Ev,Iz", "test Ev,Iz", "not Ev", "neg Ev", "mul Ev", "imul Ev", "div Ev", "idiv Ev"},
    /* 5 */ {"inc Eb", "dec Eb", "", "", "", "", "", ""},
    /* 6 */ {"inc Ev", "dec Ev", "!call Ev", "call Mp", "!jmp Ev", "jmp Mp", "!push Ev", ""},
    /* 7 */ {"sldt Ew", "str Ew", "lldt Ew", "ltr Ew", "verr Ew", "verw Ew", "", ""},
    /* 8 */ {"sgdt M ", "sidt M ", "lgdt M ", "lidt M ", "smsw Ew", "", "lmsw Ew", "invlpg Mb"},
    /* 9 */ {"prefetch Mb", "prefetchw Mb", "prefetchwt1 Mb", "prefetch Mb", "prefetch Mb", "prefetch Mb", "prefetch Mb", "prefetch Mb"},
    /* 10 */ {"!pop Ev", "", "", "", "", "", "", ""},
    /* 11 */ {"mov", "", "", "", "", "", "", ""},
    /* 12 */ {"mov", "", "", "", "", "", "", ""},
    /* 13 */ {"prefetchnta Mb", "prefetcht0 Mb", "prefetcht1 Mb", "prefetcht2 Mb", "nop Ev", "nop Ev", "nop Ev", "nop Ev"},
    /* 14 */ {"fxsave M ", "fxrstor M ", "ldmxcsr Md", "stmxcsr Md", "xsave M ", "xrstor M ", "xsaveopt M ", "clflush Mb"},
    /* 15 */ {"", "", "", "", "bt", "bts", "btr", "btc"},
    /* 16 */ {"", "cmpxchg{8b|8b|16b} M ", "", "xrstors M ", "xsavec M ", "xsaves M ", "rdrand Rv", "rdseed Rv"},
    /* 17 */ {"", "", "psrlw", "", "psraw", "", "psllw", ""},
    /* 18 */ {"", "", "psrld", "", "psrad", "", "pslld", ""},
    /* 19 */ {"", "", "psrlq", "psrldq", "", "", "psllq", "pslldq"},
    /* 20 */ {"", "blsr", "blsmsk", "blsi", "", "", "", ""},
};

}  // namespace

// Returns row `group` of kGroups as a pointer to its first entry. The caller indexes it by the
// ModR/M reg field, 0 to 7. For example, one-byte opcode 83 names "@g1 Ev,Hb"; with reg 5,
// kGroups[1][5] gives "sub", and because that entry has no operands of its own the opcode's
// "Ev,Hb" is used.
const InstructionTemplate* GroupTemplates(int group) {
    // Row 0 is an empty placeholder that keeps each row's index equal to its group number. So only
    // 1 to 20 are valid: std::size(kGroups) is 21, and 0, negative numbers and anything from 21 up
    // give null.
    if (group <= 0 || group >= static_cast<int>(std::size(kGroups))) {
        return nullptr;
    }
    // The row always holds eight entries; "" in a row marks a reg value that is undefined for that
    // group.
    return kGroups[group];
}

namespace {

// Memory forms of the x87 escapes, indexed by escape (opcode minus D8) and reg field. For example,
// DD 38 has mod 0 and reg 7, so it reads row 5, entry 7: "fnstsw Mw". "" marks an undefined reg
// value.
constinit const InstructionTemplate kFpuMemory[8][8] = {
    {"fadd Md", "fmul Md", "fcom Md", "fcomp Md", "fsub Md", "fsubr Md", "fdiv Md", "fdivr Md"},
    {"fld Md", "", "fst Md", "fstp Md", "fldenv M ", "fldcw Mw", "fnstenv M ", "fnstcw Mw"},
    {"fiadd Md", "fimul Md", "ficom Md", "ficomp Md", "fisub Md", "fisubr Md", "fidiv Md", "fidivr Md"},
    {"fild Md", "fisttp Md", "fist Md", "fistp Md", "", "fld Mt", "", "fstp Mt"},
    {"fadd Mq", "fmul Mq", "fcom Mq", "fcomp Mq", "fsub Mq", "fsubr Mq", "fdiv Mq", "fdivr Mq"},
    {"fld Mq", "fisttp Mq", "fst Mq", "fstp Mq", "frstor M ", "", "fnsave M ", "fnstsw Mw"},
    {"fiadd Mw", "fimul Mw", "ficom Mw", "ficomp Mw", "fisub Mw", "fisubr Mw", "fidiv Mw", "fidivr Mw"},
    {"fild Mw", "fisttp Mw", "fist Mw", "fistp Mw", "fbld Mt", "fild Mq", "fbstp Mt", "fistp Mq"},
};

// Register forms by escape and reg field, for all eight st(i); the exceptions below come first.
constinit const InstructionTemplate kFpuRegister[8][8] = {
    {"fadd st(0),F ", "fmul st(0),F ", "fcom F ", "fcomp F ", "fsub st(0),F ", "fsubr st(0),F ", "fdiv st(0),F ", "fdivr st(0),F "},
    {"fld F ", "fxch F ", "", "", "", "", "", ""},
    {"fcmovb st(0),F ", "fcmove st(0),F ", "fcmovbe st(0),F ", "fcmovu st(0),F ", "", "", "", ""},
    {"fcmovnb st(0),F ", "fcmovne st(0),F ", "fcmovnbe st(0),F ", "fcmovnu st(0),F ", "", "fucomi st(0),F ", "fcomi st(0),F ", ""},
    {"fadd F ,st(0)", "fmul F ,st(0)", "", "", "fsubr F ,st(0)", "fsub F ,st(0)", "fdivr F ,st(0)", "fdiv F ,st(0)"},
    {"ffree F ", "", "fst F ", "fstp F ", "fucom F ", "fucomp F ", "", ""},
    {"faddp F ,st(0)", "fmulp F ,st(0)", "", "", "fsubrp F ,st(0)", "fsubp F ,st(0)", "fdivrp F ,st(0)", "fdivp F ,st(0)"},
    {"ffreep F ", "", "", "", "", "fucomip st(0),F ", "fcomip st(0),F ", ""},
};

// A register form bound to one exact ModR/M byte under one escape; it takes precedence over the
// kFpuRegister row that the reg field would pick.
struct FpuException {
    // Escape number 0 to 7, the opcode minus D8.
    int escape;
    // The whole ModR/M byte; each listed value is C0 or above, so mod is 3, the register form.
    std::uint8_t modrm;
    // The template written for this exact byte.
    InstructionTemplate form;
};

// Searched from the front before the row table, so an entry here overrides the row. For example,
// DB E2 would otherwise take reg field 4 of row 3, which is "" (undefined); here it gives
// "fnclex". Likewise DE D9 would read "" from row 6 at reg 3, but is "fcompp".
constexpr FpuException kFpuExceptions[] = {
    {1, 0xD0, "fnop"},   {1, 0xE0, "fchs"},    {1, 0xE1, "fabs"},   {1, 0xE4, "ftst"},
    {1, 0xE5, "fxam"},   {1, 0xE8, "fld1"},    {1, 0xE9, "fldl2t"}, {1, 0xEA, "fldl2e"},
    {1, 0xEB, "fldpi"},  {1, 0xEC, "fldlg2"},  {1, 0xED, "fldln2"}, {1, 0xEE, "fldz"},
    {1, 0xF0, "f2xm1"},  {1, 0xF1, "fyl2x"},   {1, 0xF2, "fptan"},  {1, 0xF3, "fpatan"},
    {1, 0xF4, "fxtract"}, {1, 0xF5, "fprem1"}, {1, 0xF6, "fdecstp"}, {1, 0xF7, "fincstp"},
    {1, 0xF8, "fprem"},  {1, 0xF9, "fyl2xp1"}, {1, 0xFA, "fsqrt"},  {1, 0xFB, "fsincos"},
    {1, 0xFC, "frndint"}, {1, 0xFD, "fscale"}, {1, 0xFE, "fsin"},   {1, 0xFF, "fcos"},
    {2, 0xE9, "fucompp"}, {3, 0xE2, "fnclex"}, {3, 0xE3, "fninit"}, {6, 0xD9, "fcompp"},
    {7, 0xE0, "fnstsw ax"},
};

}  // namespace

// Indexes with no range check: `escape` and `reg` must both be 0 to 7.
const InstructionTemplate& FpuMemoryTemplate(int escape, int reg) {
    // An empty template here means the reg value is undefined under that escape.
    return kFpuMemory[escape][reg];
}

// Decides in three steps: an exact match in kFpuExceptions, then the escape 1 bytes from D0 up as
// undefined, then the reg field's row entry. Operand F names st(i) by the rm bits. For example,
// escape 0 with ModR/M C1 has no exception and reg (C1 >> 3) & 7 = 0, so it gives "fadd st(0),F "
// with st(1) from rm.
const InstructionTemplate& FpuRegisterTemplate(int escape, std::uint8_t modrm) {
    // Static storage so the returned reference stays valid after the call; "" marks undefined, as
    // in the tables.
    static constexpr InstructionTemplate kUndefined = "";
    // A linear scan over the short list; the first entry matching both escape and byte wins.
    for (const FpuException& exception : kFpuExceptions) {
        if (exception.escape == escape && exception.modrm == modrm) {
            // Returns a reference into the constexpr array, which lives for the whole program.
            return exception.form;
        }
    }
    // Bytes of escape 1 from D0 up that are not listed above are undefined, so the reg-field row
    // is not consulted for them.
    if (escape == 1 && modrm >= 0xD0) {
        // The static empty template, so callers treat it as any other undefined entry.
        return kUndefined;
    }
    // Takes the row entry by reg field (bits 5 to 3). For example, escape 1 with ModR/M C9 gives
    // reg 1, "fxch F ", with st(1) from rm.
    return kFpuRegister[escape][(modrm >> 3) & 0x07];
}
// clang-format on

}  // namespace rudevudid::delivery
