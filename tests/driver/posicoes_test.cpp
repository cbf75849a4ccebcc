#include "driver/posicoes.h"

#include <gtest/gtest.h>

namespace emitdav::driver {
namespace {

TEST(Posicoes, LayoutUnitFollowsTheResolution) {
    struct Caso {
        int dpi;
        int pixels;
    };
    static constexpr Caso kCasos[] = {{600, 6}, {300, 3}, {203, 2}, {96, 1},
                                      {51, 1},  {50, 0},  {0, 0},   {1200, 12}};
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(caso.dpi);
        EXPECT_EQ(PixelsPorUnidadeLayout(caso.dpi), caso.pixels);
    }
}

TEST(Posicoes, TextModelMarginAndLines) {
    EXPECT_EQ(MargemEsquerdaTexto(600), 24);
    EXPECT_EQ(MargemEsquerdaTexto(300), 12);
    // Two copies of a ten-line file with spacing 12: the second copy's first line is line 11.
    EXPECT_EQ(AlturaLinhaTexto(0, 1, 12, 340), 180);
    EXPECT_EQ(AlturaLinhaTexto(0, 10, 12, 340), 720);
    EXPECT_EQ(AlturaLinhaTexto(1, 11, 12, 340), 340 + 780);
    EXPECT_EQ(AlturaLinhaTexto(0, 5, 0, 340), 0);
}

}  // namespace
}  // namespace emitdav::driver
