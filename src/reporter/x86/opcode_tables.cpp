#include "reporter/x86/opcode_tables.h"

#include <array>

namespace rudevudid::delivery {

// clang-format off
constinit const InstructionTemplate kOneByteTemplates[256] = {
    // 00
    "add Eb,Gb", "add Ev,Gv", "add Gb,Eb", "add Gv,Ev", "add al,Ib", "add @eax,Iz", "push es", "pop es",
    "or Eb,Gb", "or Ev,Gv", "or Gb,Eb", "or Gv,Ev", "or al,Ib", "or @eax,Iz", "push cs", "",
    // 10
    "adc Eb,Gb", "adc Ev,Gv", "adc Gb,Eb", "adc Gv,Ev", "adc al,Ib", "adc @eax,Iz", "push ss", "pop ss",
    "sbb Eb,Gb", "sbb Ev,Gv", "sbb Gb,Eb", "sbb Gv,Ev", "sbb al,Ib", "sbb @eax,Iz", "push ds", "pop ds",
    // 20
    "and Eb,Gb", "and Ev,Gv", "and Gb,Eb", "and Gv,Ev", "and al,Ib", "and @eax,Iz", "", "daa",
    "sub Eb,Gb", "sub Ev,Gv", "sub Gb,Eb", "sub Gv,Ev", "sub al,Ib", "sub @eax,Iz", "", "das",
    // 30
    "xor Eb,Gb", "xor Ev,Gv", "xor Gb,Eb", "xor Gv,Ev", "xor al,Ib", "xor @eax,Iz", "", "aaa",
    "cmp Eb,Gb", "cmp Ev,Gv", "cmp Gb,Eb", "cmp Gv,Ev", "cmp al,Ib", "cmp @eax,Iz", "", "aas",
    // 40
    "inc Zv", "inc Zv", "inc Zv", "inc Zv", "inc Zv", "inc Zv", "inc Zv", "inc Zv",
    "dec Zv", "dec Zv", "dec Zv", "dec Zv", "dec Zv", "dec Zv", "dec Zv", "dec Zv",
    // 50
    "!push Zv", "!push Zv", "!push Zv", "!push Zv", "!push Zv", "!push Zv", "!push Zv", "!push Zv",
    "!pop Zv", "!pop Zv", "!pop Zv", "!pop Zv", "!pop Zv", "!pop Zv", "!pop Zv", "!pop Zv",
    // 60
    "{pushaw|pushad|pushad}", "{popaw|popad|popad}", "bound Gv,Mv", "arpl Ew,Gw", "", "", "", "",
    "!push Iz", "imul Gv,Ev,Iz", "!push Hb", "imul Gv,Ev,Hb", "insb", "ins@o", "outsb", "outs@o",
    // 70
    "jo Jbj", "jno Jbj", "jb Jbj", "jnb Jbj", "jz Jbj", "jnz Jbj", "jbe Jbj", "jnbe Jbj",
    "js Jbj", "jns Jbj", "jp Jbj", "jnp Jbj", "jl Jbj", "jnl Jbj", "jle Jbj", "jnle Jbj",
    // 80
    "@g1 Eb,Ib", "@g1 Ev,Iz", "@g1 Eb,Ib", "@g1 Ev,Hb", "test Eb,Gb", "test Ev,Gv", "xchg Eb,Gb", "xchg Ev,Gv",
    "mov Eb,Gb", "mov Ev,Gv", "mov Gb,Eb", "mov Gv,Ev", "mov Ev,Sw", "lea Gv,M ", "mov Sw,Ew", "@g10",
    // 90
    "nop", "xchg Zv,@eax", "xchg Zv,@eax", "xchg Zv,@eax", "xchg Zv,@eax", "xchg Zv,@eax", "xchg Zv,@eax", "xchg Zv,@eax",
    "{cbw|cwde|cdqe}", "{cwd|cdq|cqo}", "call Ap", "wait", "!{pushfw|pushfd|pushfq}", "!{popfw|popfd|popfq}", "sahf", "lahf",
    // A0
    "mov al,Ob", "mov @eax,Ov", "mov Ob,al", "mov Ov,@eax", "movsb", "movs@o", "cmpsb", "cmps@o",
    "test al,Ib", "test @eax,Iz", "stosb", "stos@o", "lodsb", "lods@o", "scasb", "scas@o",
    // B0
    "mov Zb,Ib", "mov Zb,Ib", "mov Zb,Ib", "mov Zb,Ib", "mov Zb,Ib", "mov Zb,Ib", "mov Zb,Ib", "mov Zb,Ib",
    "mov Zv,Iv", "mov Zv,Iv", "mov Zv,Iv", "mov Zv,Iv", "mov Zv,Iv", "mov Zv,Iv", "mov Zv,Iv", "mov Zv,Iv",
    // C0
    "@g2 Eb,Ib", "@g2 Ev,Ib", "!ret Iw", "!ret", "les Gz,Mp", "lds Gz,Mp", "@g11 Eb,Ib", "@g12 Ev,Iz",
    "!enter Iw,Ib", "!leave", "retf Iw", "retf", "int3", "int Ib", "into", "{iretw|iretd|iretq}",
    // D0
    "@g2 Eb,1", "@g2 Ev,1", "@g2 Eb,=cl", "@g2 Ev,=cl", "aam Ib", "aad Ib", "", "xlat",
    "", "", "", "", "", "", "", "",
    // E0
    "loopnz Jbj", "loopz Jbj", "loop Jbj", "", "in al,Ib", "in @eax,Ib", "out Ib,al", "out Ib,@eax",
    "call Jzc", "jmp Jzj", "jmp Ap", "jmp Jbj", "in al,dx", "in @eax,dx", "out dx,al", "out dx,@eax",
    // F0
    "", "int1", "", "", "hlt", "cmc", "@g3", "@g4",
    "clc", "stc", "cli", "sti", "cld", "std", "@g5", "@g6",
};

constinit const InstructionTemplate k0FTemplates[256] = {
    // 00
    "@g7", "@g8", "lar Gv,Ew", "lsl Gv,Ew", "", "syscall", "clts", "sysret",
    "invd", "wbinvd", "", "ud2", "", "@g9", "femms", "",
    // 10
    "", "", "", "", "", "", "", "",
    "@g13", "nop Ev", "nop Ev", "nop Ev", "nop Ev", "nop Ev", "nop Ev", "nop Ev",
    // 20
    "mov Rk,Ck", "mov Rk,Dk", "mov Ck,Rk", "mov Dk,Rk", "mov Rd,Td", "", "mov Td,Rd", "",
    "", "", "", "", "", "", "", "",
    // 30
    "wrmsr", "rdtsc", "rdmsr", "rdpmc", "sysenter", "sysexit", "", "getsec",
    "", "", "", "", "", "", "", "",
    // 40
    "cmovo Gv,Ev", "cmovno Gv,Ev", "cmovb Gv,Ev", "cmovnb Gv,Ev", "cmovz Gv,Ev", "cmovnz Gv,Ev", "cmovbe Gv,Ev", "cmovnbe Gv,Ev",
    "cmovs Gv,Ev", "cmovns Gv,Ev", "cmovp Gv,Ev", "cmovnp Gv,Ev", "cmovl Gv,Ev", "cmovnl Gv,Ev", "cmovle Gv,Ev", "cmovnle Gv,Ev",
    // 50
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // 60
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // 70
    "", "", "", "", "", "", "", "emms", "vmread Ey,Gy", "vmwrite Gy,Ey", "", "", "", "", "", "",
    // 80
    "jo Jzj", "jno Jzj", "jb Jzj", "jnb Jzj", "jz Jzj", "jnz Jzj", "jbe Jzj", "jnbe Jzj",
    "js Jzj", "jns Jzj", "jp Jzj", "jnp Jzj", "jl Jzj", "jnl Jzj", "jle Jzj", "jnle Jzj",
    // 90
    "seto Eb", "setno Eb", "setb Eb", "setnb Eb", "setz Eb", "setnz Eb", "setbe Eb", "setnbe Eb",
    "sets Eb", "setns Eb", "setp Eb", "setnp Eb", "setl Eb", "setnl Eb", "setle Eb", "setnle Eb",
    // A0
    "!push fs", "!pop fs", "cpuid", "bt Ev,Gv", "shld Ev,Gv,Ib", "shld Ev,Gv,=cl", "", "",
    "!push gs", "!pop gs", "rsm", "bts Ev,Gv", "shrd Ev,Gv,Ib", "shrd Ev,Gv,=cl", "@g14", "imul Gv,Ev",
    // B0
    "cmpxchg Eb,Gb", "cmpxchg Ev,Gv", "lss Gv,Mp", "btr Ev,Gv", "lfs Gv,Mp", "lgs Gv,Mp", "*movzx Gv,Eb", "*movzx Gv,Ew",
    "jmpe", "ud1 Gv,Ev", "@g15 Ev,Ib", "btc Ev,Gv", "bsf Gv,Ev", "bsr Gv,Ev", "*movsx Gv,Eb", "*movsx Gv,Ew",
    // C0
    "xadd Eb,Gb", "xadd Ev,Gv", "", "movnti My,Gy", "", "", "", "@g16",
    "bswap Zv", "bswap Zv", "bswap Zv", "bswap Zv", "bswap Zv", "bswap Zv", "bswap Zv", "bswap Zv",
    // D0
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // E0
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // F0
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "ud0 Gv,Ev",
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

const InstructionTemplate* GroupTemplates(int group) {
    if (group <= 0 || group >= static_cast<int>(std::size(kGroups))) {
        return nullptr;
    }
    return kGroups[group];
}

namespace {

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

struct FpuException {
    int escape;
    std::uint8_t modrm;
    InstructionTemplate form;
};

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

const InstructionTemplate& FpuMemoryTemplate(int escape, int reg) {
    return kFpuMemory[escape][reg];
}

const InstructionTemplate& FpuRegisterTemplate(int escape, std::uint8_t modrm) {
    static constexpr InstructionTemplate kUndefined = "";
    for (const FpuException& exception : kFpuExceptions) {
        if (exception.escape == escape && exception.modrm == modrm) {
            return exception.form;
        }
    }
    if (escape == 1 && modrm >= 0xD0) {
        return kUndefined;
    }
    return kFpuRegister[escape][(modrm >> 3) & 0x07];
}
// clang-format on

}  // namespace rudevudid::delivery
