// The SSE, AVX and other prefix-selected forms of the 0F, 0F 38 and 0F 3A maps.

#include <array>
#include <deque>
#include <string>

#include "reporter/x86/opcode_tables.h"

namespace rudevudid::delivery {
namespace {

// One row of the prefix-chosen forms: the map number (1 for 0F, 2 for 0F 38, 3 for 0F 3A, or
// kVexOnly0F to kEvex0F3A), the opcode byte, and the four forms by mandatory prefix.
struct SseEntry {
    // Must be below 8, the number of rows in SseTables::tables_, because the constructor indexes
    // with it unchecked.
    std::uint8_t map;
    // Opcode byte within the map; any of the 256 values has a slot.
    std::uint8_t opcode;
    // A null member means that prefix has no form for the opcode.
    SseTemplates forms;
};

// clang-format off
constexpr SseEntry kSseEntries[] = {
    {1, 0x10, {"movups Vx,Wx", "movupd Vx,Wx", "movss Vo,Wd", "movsd Vo,Wq"}},
    {1, 0x11, {"movups Wx,Vx", "movupd Wx,Vx", "movss Wd,Vo", "movsd Wq,Vo"}},
    {1, 0x12, {"movlps Vo,Bo,Wq", "movlpd Vo,Bo,Mq", "movsldup Vx,Wx", "movddup Vx,Wq"}},
    {1, 0x13, {"movlps Mq,Vo", "movlpd Mq,Vo", nullptr, nullptr}},
    {1, 0x14, {"unpcklps Vx,Bx,Wx", "unpcklpd Vx,Bx,Wx", nullptr, nullptr}},
    {1, 0x15, {"unpckhps Vx,Bx,Wx", "unpckhpd Vx,Bx,Wx", nullptr, nullptr}},
    {1, 0x16, {"movhps Vo,Bo,Wq", "movhpd Vo,Bo,Mq", "movshdup Vx,Wx", nullptr}},
    {1, 0x17, {"movhps Mq,Vo", "movhpd Mq,Vo", nullptr, nullptr}},
    {1, 0x1E, {nullptr, nullptr, "nop Ev", nullptr}},
    {1, 0x28, {"movaps Vx,Wx", "movapd Vx,Wx", nullptr, nullptr}},
    {1, 0x29, {"movaps Wx,Vx", "movapd Wx,Vx", nullptr, nullptr}},
    {1, 0x2A, {"cvtpi2ps Vo,Qq", "cvtpi2pd Vo,Qq", "*cvtsi2ss Vo,Bo,Ey", "*cvtsi2sd Vo,Bo,Ey"}},
    {1, 0x2B, {"movntps Mx,Vx", "movntpd Mx,Vx", nullptr, nullptr}},
    {1, 0x2C, {"cvttps2pi Pq,Wq", "cvttpd2pi Pq,Wo", "cvttss2si Gy,Wd", "cvttsd2si Gy,Wq"}},
    {1, 0x2D, {"cvtps2pi Pq,Wq", "cvtpd2pi Pq,Wo", "cvtss2si Gy,Wd", "cvtsd2si Gy,Wq"}},
    {1, 0x2E, {"ucomiss Vo,Wd", "ucomisd Vo,Wq", nullptr, nullptr}},
    {1, 0x2F, {"comiss Vo,Wd", "comisd Vo,Wq", nullptr, nullptr}},
    {1, 0x50, {"movmskps Gd,Ux", "movmskpd Gd,Ux", nullptr, nullptr}},
    {1, 0x51, {"sqrtps Vx,Wx", "sqrtpd Vx,Wx", "sqrtss Vo,Bo,Wd", "sqrtsd Vo,Bo,Wq"}},
    {1, 0x52, {"rsqrtps Vx,Wx", nullptr, "rsqrtss Vo,Bo,Wd", nullptr}},
    {1, 0x53, {"rcpps Vx,Wx", nullptr, "rcpss Vo,Bo,Wd", nullptr}},
    {1, 0x54, {"andps Vx,Bx,Wx", "andpd Vx,Bx,Wx", nullptr, nullptr}},
    {1, 0x55, {"andnps Vx,Bx,Wx", "andnpd Vx,Bx,Wx", nullptr, nullptr}},
    {1, 0x56, {"orps Vx,Bx,Wx", "orpd Vx,Bx,Wx", nullptr, nullptr}},
    {1, 0x57, {"xorps Vx,Bx,Wx", "xorpd Vx,Bx,Wx", nullptr, nullptr}},
    {1, 0x58, {"addps Vx,Bx,Wx", "addpd Vx,Bx,Wx", "addss Vo,Bo,Wd", "addsd Vo,Bo,Wq"}},
    {1, 0x59, {"mulps Vx,Bx,Wx", "mulpd Vx,Bx,Wx", "mulss Vo,Bo,Wd", "mulsd Vo,Bo,Wq"}},
    {1, 0x5A, {"cvtps2pd Vx,Wh", "cvtpd2ps Vo,Wx", "cvtss2sd Vo,Bo,Wd", "cvtsd2ss Vo,Bo,Wq"}},
    {1, 0x5B, {"cvtdq2ps Vx,Wx", "cvtps2dq Vx,Wx", "cvttps2dq Vx,Wx", nullptr}},
    {1, 0x5C, {"subps Vx,Bx,Wx", "subpd Vx,Bx,Wx", "subss Vo,Bo,Wd", "subsd Vo,Bo,Wq"}},
    {1, 0x5D, {"minps Vx,Bx,Wx", "minpd Vx,Bx,Wx", "minss Vo,Bo,Wd", "minsd Vo,Bo,Wq"}},
    {1, 0x5E, {"divps Vx,Bx,Wx", "divpd Vx,Bx,Wx", "divss Vo,Bo,Wd", "divsd Vo,Bo,Wq"}},
    {1, 0x5F, {"maxps Vx,Bx,Wx", "maxpd Vx,Bx,Wx", "maxss Vo,Bo,Wd", "maxsd Vo,Bo,Wq"}},
    {1, 0x6E, {"mov@y Pq,Ey", "mov@y Vo,Ey", nullptr, nullptr}},
    {1, 0x6F, {"movq Pq,Qq", "movdqa Vx,Wx", "movdqu Vx,Wx", nullptr}},
    {1, 0x70, {"pshufw Pq,Qq,Ib", "pshufd Vx,Wx,Ib", "pshufhw Vx,Wx,Ib", "pshuflw Vx,Wx,Ib"}},
    {1, 0x71, {"@g17 Nq,Ib", "@g17 Bx,Ux,Ib", nullptr, nullptr}},
    {1, 0x72, {"@g18 Nq,Ib", "@g18 Bx,Ux,Ib", nullptr, nullptr}},
    {1, 0x73, {"@g19 Nq,Ib", "@g19 Bx,Ux,Ib", nullptr, nullptr}},
    {1, 0x78, {"vmread Ey,Gy", "extrq Uo,Ib,Ib", nullptr, "insertq Vo,Uo,Ib,Ib"}},
    {1, 0x79, {"vmwrite Gy,Ey", "extrq Vo,Uo", nullptr, "insertq Vo,Uo"}},
    {1, 0x7C, {nullptr, "haddpd Vx,Bx,Wx", nullptr, "haddps Vx,Bx,Wx"}},
    {1, 0x7D, {nullptr, "hsubpd Vx,Bx,Wx", nullptr, "hsubps Vx,Bx,Wx"}},
    {1, 0x7E, {"mov@y Ey,Pq", "mov@y Ey,Vo", "movq Vo,Wq", nullptr}},
    {1, 0x7F, {"movq Qq,Pq", "movdqa Wx,Vx", "movdqu Wx,Vx", nullptr}},
    {1, 0xB8, {"jmpe", nullptr, "popcnt Gv,Ev", nullptr}},
    {1, 0xBC, {"bsf Gv,Ev", nullptr, "tzcnt Gv,Ev", nullptr}},
    {1, 0xBD, {"bsr Gv,Ev", nullptr, "lzcnt Gv,Ev", nullptr}},
    {1, 0xC2, {"cmpps Vx,Bx,Wx,Ib", "cmppd Vx,Bx,Wx,Ib", "cmpss Vo,Bo,Wd,Ib", "cmpsd Vo,Bo,Wq,Ib"}},
    {1, 0xC3, {"movnti My,Gy", nullptr, nullptr, nullptr}},
    {1, 0xC4, {"pinsrw Pq,Ew,Ib", "pinsrw Vo,Bo,Ew,Ib", nullptr, nullptr}},
    {1, 0xC5, {"pextrw Gd,Nq,Ib", "pextrw Gd,Uo,Ib", nullptr, nullptr}},
    {1, 0xC6, {"shufps Vx,Bx,Wx,Ib", "shufpd Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {1, 0xD0, {nullptr, "addsubpd Vx,Bx,Wx", nullptr, "addsubps Vx,Bx,Wx"}},
    {1, 0xD6, {nullptr, "movq Wq,Vo", "movq2dq Vo,Nq", "movdq2q Pq,Uo"}},
    {1, 0xD7, {"pmovmskb Gd,Nq", "pmovmskb Gd,Ux", nullptr, nullptr}},
    {1, 0xE6, {nullptr, "cvttpd2dq Vo,Wx", "cvtdq2pd Vx,Wh", "cvtpd2dq Vo,Wx"}},
    {1, 0xE7, {"movntq Mq,Pq", "movntdq Mx,Vx", nullptr, nullptr}},
    {1, 0xF0, {nullptr, nullptr, nullptr, "lddqu Vx,Mx"}},
    {1, 0xF7, {"maskmovq Pq,Nq", "maskmovdqu Vo,Uo", nullptr, nullptr}},
    // 0F 38
    {2, 0x10, {nullptr, "pblendvb Vo,Wo,xmm0", nullptr, nullptr}},
    {2, 0x14, {nullptr, "blendvps Vo,Wo,xmm0", nullptr, nullptr}},
    {2, 0x15, {nullptr, "blendvpd Vo,Wo,xmm0", nullptr, nullptr}},
    {2, 0x16, {nullptr, "permps Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0x17, {nullptr, "ptest Vx,Wx", nullptr, nullptr}},
    {2, 0x18, {nullptr, "broadcastss Vx,Wd", nullptr, nullptr}},
    {2, 0x19, {nullptr, "broadcastsd Vx,Wq", nullptr, nullptr}},
    {2, 0x1A, {nullptr, "broadcastf128 Vx,Mo", nullptr, nullptr}},
    {2, 0x20, {nullptr, "pmovsxbw Vx,Wh", nullptr, nullptr}},
    {2, 0x21, {nullptr, "pmovsxbd Vx,Wd", nullptr, nullptr}},
    {2, 0x22, {nullptr, "pmovsxbq Vx,Ww", nullptr, nullptr}},
    {2, 0x23, {nullptr, "pmovsxwd Vx,Wh", nullptr, nullptr}},
    {2, 0x24, {nullptr, "pmovsxwq Vx,Wd", nullptr, nullptr}},
    {2, 0x25, {nullptr, "pmovsxdq Vx,Wh", nullptr, nullptr}},
    {2, 0x2A, {nullptr, "movntdqa Vx,Mx", nullptr, nullptr}},
    {2, 0x30, {nullptr, "pmovzxbw Vx,Wh", nullptr, nullptr}},
    {2, 0x31, {nullptr, "pmovzxbd Vx,Wd", nullptr, nullptr}},
    {2, 0x32, {nullptr, "pmovzxbq Vx,Ww", nullptr, nullptr}},
    {2, 0x33, {nullptr, "pmovzxwd Vx,Wh", nullptr, nullptr}},
    {2, 0x34, {nullptr, "pmovzxwq Vx,Wd", nullptr, nullptr}},
    {2, 0x35, {nullptr, "pmovzxdq Vx,Wh", nullptr, nullptr}},
    {2, 0x36, {nullptr, "permd Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0x41, {nullptr, "phminposuw Vo,Wo", nullptr, nullptr}},
    {2, 0x45, {nullptr, "psrlv@y Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0x46, {nullptr, "psravd Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0x47, {nullptr, "psllv@y Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0x58, {nullptr, "pbroadcastd Vx,Wd", nullptr, nullptr}},
    {2, 0x59, {nullptr, "pbroadcastq Vx,Wq", nullptr, nullptr}},
    {2, 0x5A, {nullptr, "broadcasti128 Vx,Mo", nullptr, nullptr}},
    {2, 0x78, {nullptr, "pbroadcastb Vx,Wb", nullptr, nullptr}},
    {2, 0x79, {nullptr, "pbroadcastw Vx,Ww", nullptr, nullptr}},
    {2, 0x8C, {nullptr, "pmaskmov@y Vx,Bx,Mx", nullptr, nullptr}},
    {2, 0x8E, {nullptr, "pmaskmov@y Mx,Bx,Vx", nullptr, nullptr}},
    {2, 0xDB, {nullptr, "aesimc Vo,Wo", nullptr, nullptr}},
    {2, 0xDC, {nullptr, "aesenc Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0xDD, {nullptr, "aesenclast Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0xDE, {nullptr, "aesdec Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0xDF, {nullptr, "aesdeclast Vx,Bx,Wx", nullptr, nullptr}},
    {2, 0xF0, {"movbe Gv,Mv", nullptr, nullptr, "*crc32 Gy,Eb"}},
    {2, 0xF1, {"movbe Mv,Gv", nullptr, nullptr, "*crc32 Gy,Ev"}},
    {2, 0xF2, {"andn Gy,Ly,Ey", nullptr, nullptr, nullptr}},
    {2, 0xF3, {"@g20 Ly,Ey", nullptr, nullptr, nullptr}},
    {2, 0xF5, {"bzhi Gy,Ey,Ly", nullptr, "pext Gy,Ly,Ey", "pdep Gy,Ly,Ey"}},
    {2, 0xF6, {nullptr, "adcx Gy,Ey", "adox Gy,Ey", "mulx Gy,Ly,Ey"}},
    {2, 0xF7, {"bextr Gy,Ey,Ly", "shlx Gy,Ey,Ly", "sarx Gy,Ey,Ly", "shrx Gy,Ey,Ly"}},
    // 0F 3A
    {3, 0x00, {nullptr, "permq Vx,Wx,Ib", nullptr, nullptr}},
    {3, 0x01, {nullptr, "permpd Vx,Wx,Ib", nullptr, nullptr}},
    {3, 0x02, {nullptr, "pblendd Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x06, {nullptr, "perm2f128 Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x08, {nullptr, "roundps Vx,Wx,Ib", nullptr, nullptr}},
    {3, 0x09, {nullptr, "roundpd Vx,Wx,Ib", nullptr, nullptr}},
    {3, 0x0A, {nullptr, "roundss Vo,Bo,Wd,Ib", nullptr, nullptr}},
    {3, 0x0B, {nullptr, "roundsd Vo,Bo,Wq,Ib", nullptr, nullptr}},
    {3, 0x0C, {nullptr, "blendps Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x0D, {nullptr, "blendpd Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x0E, {nullptr, "pblendw Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x0F, {"palignr Pq,Qq,Ib", "palignr Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x14, {nullptr, "pextrb Ed,Vo,Ib", nullptr, nullptr}},
    {3, 0x15, {nullptr, "pextrw Ed,Vo,Ib", nullptr, nullptr}},
    {3, 0x16, {nullptr, "pextr@y Ey,Vo,Ib", nullptr, nullptr}},
    {3, 0x17, {nullptr, "extractps Ed,Vo,Ib", nullptr, nullptr}},
    {3, 0x18, {nullptr, "insertf128 Vx,Bx,Wo,Ib", nullptr, nullptr}},
    {3, 0x19, {nullptr, "extractf128 Wo,Vx,Ib", nullptr, nullptr}},
    {3, 0x20, {nullptr, "pinsrb Vo,Bo,Ed,Ib", nullptr, nullptr}},
    {3, 0x21, {nullptr, "insertps Vo,Bo,Wd,Ib", nullptr, nullptr}},
    {3, 0x22, {nullptr, "pinsr@y Vo,Bo,Ey,Ib", nullptr, nullptr}},
    {3, 0x38, {nullptr, "inserti128 Vx,Bx,Wo,Ib", nullptr, nullptr}},
    {3, 0x39, {nullptr, "extracti128 Wo,Vx,Ib", nullptr, nullptr}},
    {3, 0x40, {nullptr, "dpps Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x41, {nullptr, "dppd Vo,Bo,Wo,Ib", nullptr, nullptr}},
    {3, 0x42, {nullptr, "mpsadbw Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x44, {nullptr, "pclmulqdq Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x46, {nullptr, "perm2i128 Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {3, 0x4A, {nullptr, "blendvps Vx,Bx,Wx,Yx", nullptr, nullptr}},
    {3, 0x4B, {nullptr, "blendvpd Vx,Bx,Wx,Yx", nullptr, nullptr}},
    {3, 0x4C, {nullptr, "pblendvb Vx,Bx,Wx,Yx", nullptr, nullptr}},
    {3, 0x60, {nullptr, "pcmpestrm Vo,Wo,Ib", nullptr, nullptr}},
    {3, 0x61, {nullptr, "pcmpestri Vo,Wo,Ib", nullptr, nullptr}},
    {3, 0x62, {nullptr, "pcmpistrm Vo,Wo,Ib", nullptr, nullptr}},
    {3, 0x63, {nullptr, "pcmpistri Vo,Wo,Ib", nullptr, nullptr}},
    {3, 0xDF, {nullptr, "aeskeygenassist Vo,Wo,Ib", nullptr, nullptr}},
    {3, 0xF0, {nullptr, nullptr, nullptr, "rorx Gy,Ey,Ib"}},
    // Mask registers (VEX only)
    {kVexOnly0F, 0x41, {"kand@k K ,Bk,X ", "kand@k K ,Bk,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x42, {"kandn@k K ,Bk,X ", "kandn@k K ,Bk,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x44, {"knot@k K ,X ", "knot@k K ,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x45, {"kor@k K ,Bk,X ", "kor@k K ,Bk,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x46, {"kxnor@k K ,Bk,X ", "kxnor@k K ,Bk,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x47, {"kxor@k K ,Bk,X ", "kxor@k K ,Bk,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x4A, {"kadd@k K ,Bk,X ", "kadd@k K ,Bk,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x4B, {"kunpck@u K ,Bk,X ", "kunpck@u K ,Bk,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x90, {"kmov@k K ,X ", "kmov@k K ,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x91, {"kmov@k X ,K ", "kmov@k X ,K ", nullptr, nullptr}},
    {kVexOnly0F, 0x92, {"kmov@K K ,Rd", "kmov@K K ,Rd", nullptr, "kmov@K K ,Ry"}},
    {kVexOnly0F, 0x93, {"kmov@K Gd,X ", "kmov@K Gd,X ", nullptr, "kmov@K Gy,X "}},
    {kVexOnly0F, 0x98, {"kortest@k K ,X ", "kortest@k K ,X ", nullptr, nullptr}},
    {kVexOnly0F, 0x99, {"ktest@k K ,X ", "ktest@k K ,X ", nullptr, nullptr}},
    // EVEX forms that differ from VEX: element widths in the name, compares into mask registers
    {kEvex0F, 0x64, {nullptr, "pcmpgtb K ,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0x65, {nullptr, "pcmpgtw K ,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0x66, {nullptr, "pcmpgtd K ,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0x6F, {nullptr, "movdqa@e Vx,Wx", "movdqu@e Vx,Wx", "movdqu@f Vx,Wx"}},
    {kEvex0F, 0x74, {nullptr, "pcmpeqb K ,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0x75, {nullptr, "pcmpeqw K ,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0x76, {nullptr, "pcmpeqd K ,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0x7F, {nullptr, "movdqa@e Wx,Vx", "movdqu@e Wx,Vx", "movdqu@f Wx,Vx"}},
    {kEvex0F, 0xDB, {nullptr, "pand@y Vx,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0xDF, {nullptr, "pandn@y Vx,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0xEB, {nullptr, "por@y Vx,Bx,Wx", nullptr, nullptr}},
    {kEvex0F, 0xEF, {nullptr, "pxor@y Vx,Bx,Wx", nullptr, nullptr}},
    {kEvex0F38, 0x26, {nullptr, "ptestm@b K ,Bx,Wx", "ptestnm@b K ,Bx,Wx", nullptr}},
    {kEvex0F38, 0x27, {nullptr, "ptestm@y K ,Bx,Wx", "ptestnm@y K ,Bx,Wx", nullptr}},
    {kEvex0F38, 0x29, {nullptr, "pcmpeqq K ,Bx,Wx", nullptr, nullptr}},
    {kEvex0F38, 0x37, {nullptr, "pcmpgtq K ,Bx,Wx", nullptr, nullptr}},
    {kEvex0F38, 0x7A, {nullptr, "pbroadcastb Vx,Rd", nullptr, nullptr}},
    {kEvex0F38, 0x7B, {nullptr, "pbroadcastw Vx,Rd", nullptr, nullptr}},
    {kEvex0F38, 0x7C, {nullptr, "pbroadcast@y Vx,Ry", nullptr, nullptr}},
    {kEvex0F3A, 0x1E, {nullptr, "pcmpu@y K ,Bx,Wx,Ib", nullptr, nullptr}},
    {kEvex0F3A, 0x1F, {nullptr, "pcmp@y K ,Bx,Wx,Ib", nullptr, nullptr}},
    {kEvex0F3A, 0x25, {nullptr, "pternlog@y Vx,Bx,Wx,Ib", nullptr, nullptr}},
    {kEvex0F3A, 0x3E, {nullptr, "pcmpu@b K ,Bx,Wx,Ib", nullptr, nullptr}},
    {kEvex0F3A, 0x3F, {nullptr, "pcmp@b K ,Bx,Wx,Ib", nullptr, nullptr}},
};

// Integer vector operations with one form on MMX registers and one on SSE/AVX registers (66).
struct IntegerEntry {
    // Map number as in SseEntry, 1 for 0F or 2 for 0F 38.
    std::uint8_t map;
    // Opcode byte within the map.
    std::uint8_t opcode;
    // Bare mnemonic; the constructor appends the operand text for each form.
    const char* mnemonic;
    // Without it, only the 66 form is built and the no-prefix form stays null.
    bool mmx;  // also defined without a prefix, on MMX registers
};

// Each entry becomes the no-prefix form "mnemonic Pq,Qq" when mmx is set and the 66 form "mnemonic
// Vx,Bx,Wx"; F3 and F2 stay null. For example, {1, 0xFE, "paddd", true} gives "paddd Pq,Qq" and
// "paddd Vx,Bx,Wx". These are added after kSseEntries, so an opcode listed in both would keep the
// forms built here.
constexpr IntegerEntry kIntegerEntries[] = {
    {1, 0x60, "punpcklbw", true}, {1, 0x61, "punpcklwd", true}, {1, 0x62, "punpckldq", true},
    {1, 0x63, "packsswb", true},  {1, 0x64, "pcmpgtb", true},   {1, 0x65, "pcmpgtw", true},
    {1, 0x66, "pcmpgtd", true},   {1, 0x67, "packuswb", true},  {1, 0x68, "punpckhbw", true},
    {1, 0x69, "punpckhwd", true}, {1, 0x6A, "punpckhdq", true}, {1, 0x6B, "packssdw", true},
    {1, 0x6C, "punpcklqdq", false}, {1, 0x6D, "punpckhqdq", false},
    {1, 0x74, "pcmpeqb", true},   {1, 0x75, "pcmpeqw", true},   {1, 0x76, "pcmpeqd", true},
    {1, 0xD1, "psrlw", true},     {1, 0xD2, "psrld", true},     {1, 0xD3, "psrlq", true},
    {1, 0xD4, "paddq", true},     {1, 0xD5, "pmullw", true},    {1, 0xD8, "psubusb", true},
    {1, 0xD9, "psubusw", true},   {1, 0xDA, "pminub", true},    {1, 0xDB, "pand", true},
    {1, 0xDC, "paddusb", true},   {1, 0xDD, "paddusw", true},   {1, 0xDE, "pmaxub", true},
    {1, 0xDF, "pandn", true},     {1, 0xE0, "pavgb", true},     {1, 0xE1, "psraw", true},
    {1, 0xE2, "psrad", true},     {1, 0xE3, "pavgw", true},     {1, 0xE4, "pmulhuw", true},
    {1, 0xE5, "pmulhw", true},    {1, 0xE8, "psubsb", true},    {1, 0xE9, "psubsw", true},
    {1, 0xEA, "pminsw", true},    {1, 0xEB, "por", true},       {1, 0xEC, "paddsb", true},
    {1, 0xED, "paddsw", true},    {1, 0xEE, "pmaxsw", true},    {1, 0xEF, "pxor", true},
    {1, 0xF1, "psllw", true},     {1, 0xF2, "pslld", true},     {1, 0xF3, "psllq", true},
    {1, 0xF4, "pmuludq", true},   {1, 0xF5, "pmaddwd", true},   {1, 0xF6, "psadbw", true},
    {1, 0xF8, "psubb", true},     {1, 0xF9, "psubw", true},     {1, 0xFA, "psubd", true},
    {1, 0xFB, "psubq", true},     {1, 0xFC, "paddb", true},     {1, 0xFD, "paddw", true},
    {1, 0xFE, "paddd", true},
    {2, 0x00, "pshufb", true},    {2, 0x01, "phaddw", true},    {2, 0x02, "phaddd", true},
    {2, 0x03, "phaddsw", true},   {2, 0x04, "pmaddubsw", true}, {2, 0x05, "phsubw", true},
    {2, 0x06, "phsubd", true},    {2, 0x07, "phsubsw", true},   {2, 0x08, "psignb", true},
    {2, 0x09, "psignw", true},    {2, 0x0A, "psignd", true},    {2, 0x0B, "pmulhrsw", true},
    {2, 0x1C, "pabsb", true},     {2, 0x1D, "pabsw", true},     {2, 0x1E, "pabsd", true},
    {2, 0x28, "pmuldq", false},   {2, 0x29, "pcmpeqq", false},  {2, 0x2B, "packusdw", false},
    {2, 0x37, "pcmpgtq", false},  {2, 0x38, "pminsb", false},   {2, 0x39, "pminsd", false},
    {2, 0x3A, "pminuw", false},   {2, 0x3B, "pminud", false},   {2, 0x3C, "pmaxsb", false},
    {2, 0x3D, "pmaxsd", false},   {2, 0x3E, "pmaxuw", false},   {2, 0x3F, "pmaxud", false},
    {2, 0x40, "pmulld", false},
};

// Fused multiply-add (VEX 0F 38 96 to BF): the operation by the low nibble, the operand order
// by the high one, and ps/pd or ss/sd by VEX.W (the "@w" marker).
constexpr const char* kFmaOperations[16] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "fmaddsub", "fmsubadd",
    "fmadd", "fmadd", "fmsub", "fmsub", "fnmadd", "fnmadd", "fnmsub", "fnmsub",
};
// clang-format on

class SseTables {
  public:
    // Fills tables_ once: first with pointers into the constexpr kSseEntries, then with forms
    // built from kIntegerEntries and from the FMA rule, which are stored in texts_ and built_ so
    // that their addresses stay fixed. A later store into the same slot replaces an earlier one.
    SseTables() {
        for (const SseEntry& entry : kSseEntries) {
            // Points at the static constexpr entry's forms, which live for the whole program, so
            // nothing is copied.
            tables_[entry.map][entry.opcode] = &entry.forms;
        }
        for (const IntegerEntry& entry : kIntegerEntries) {
            // A null no-prefix form when the operation has no MMX version.
            InstructionTemplate mmx =
                entry.mmx ? Keep(std::string(entry.mnemonic) + " Pq,Qq") : nullptr;
            // The 66 form takes three operands, with B the register named by VEX.vvvv.
            InstructionTemplate sse = Keep(std::string(entry.mnemonic) + " Vx,Bx,Wx");
            // Add copies the four pointers into built_ and stores the copy's address.
            Add(entry.map, entry.opcode, {mmx, sse, nullptr, nullptr});
        }
        // Operand orders for opcode rows 9x, Ax and Bx.
        static constexpr const char* kOrders[] = {"132", "213", "231"};
        for (int order = 0; order < 3; ++order) {
            // Starts at 6 because kFmaOperations entries 0 to 5 are null and could not form a
            // string; low nibbles 6 to F are the defined ones.
            for (int low = 6; low < 16; ++low) {
                // Odd nibbles from 8 up (9, B, D, F) are the scalar ss/sd forms; 6 and 7 and the
                // even ones are packed.
                bool scalar = low >= 8 && (low & 1) == 1;
                // For example, order 1 with low 8 gives "fmadd213p@w Vx,Bx,Wx", and order 2 with
                // low F gives "fnmsub231s@w Vo,Bo,Wy"; @w later picks s or d by VEX.W.
                std::string name = std::string(kFmaOperations[low]) + kOrders[order] +
                                   (scalar ? "s@w Vo,Bo,Wy" : "p@w Vx,Bx,Wx");
                // 0x96 + (low - 6) equals 0x90 + low, so the opcode's low nibble is the operation
                // index and the high nibble moves by order. For example, order 1 with low 8 gives
                // 0x96 + 0x10 + 2 = 0xA8, and order 2 with low F gives 0xBF.
                auto opcode = static_cast<std::uint8_t>(0x96 + order * 0x10 + (low - 6));
                // Only the 66 form is set, in map 2 (0F 38).
                Add(2, opcode, {nullptr, Keep(name), nullptr, nullptr});
            }
        }
    }

    // Map numbers from 8 up give null; any opcode byte is in range. Slots never filled are null
    // from the value-initialised tables_, telling the caller to use the k0FMap form.
    const SseTemplates* Find(std::uint8_t map, std::uint8_t opcode) const {
        return map < tables_.size() ? tables_[map][opcode] : nullptr;
    }

  private:
    // Stores the text in texts_ and gives its c_str to InstructionTemplate::Parse. emplace_back on
    // a deque never moves earlier elements, so every pointer handed out this way stays valid as
    // more texts are added.
    InstructionTemplate Keep(std::string text) {
        return InstructionTemplate::Parse(texts_.emplace_back(std::move(text)).c_str());
    }

    // Stores the forms in built_, whose elements keep their addresses as it grows, and points the
    // slot at them, replacing any earlier pointer there.
    void Add(std::uint8_t map, std::uint8_t opcode, SseTemplates forms) {
        tables_[map][opcode] = &built_.emplace_back(forms);
    }

    // Eight maps of 256 opcodes; the braces start every slot as null.
    std::array<std::array<const SseTemplates*, 256>, 8> tables_{};
    // Owns the generated template texts for the table's lifetime.
    std::deque<std::string> texts_;
    // Owns the generated SseTemplates rows that tables_ points into.
    std::deque<SseTemplates> built_;
};

}  // namespace

// Builds the tables on the first call through a function-local static, whose initialisation C++
// runs once even with concurrent callers. Unlike the constinit maps, this first call allocates
// strings and deque storage.
const SseTemplates* FindSseTemplates(std::uint8_t map, std::uint8_t opcode) {
    // Lives until program exit, so the returned pointers stay valid.
    static const SseTables tables;
    // Null when the map number is 8 or more, or when the opcode has no prefix-chosen forms in that
    // map.
    return tables.Find(map, opcode);
}

}  // namespace rudevudid::delivery
