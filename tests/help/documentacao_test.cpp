/*
 * Checks the manual text from LinhasDocumentacao: chosen lines by index, including empty and
 * blank-only ones, and that every line survives a round trip through Windows-1252.
 */
#include "help/documentacao.h"

#include <gtest/gtest.h>

#include <string>

#include "data/windows1252.h"

namespace emitdav::help {
namespace {

TEST(Documentacao, HoldsTheManualLineByLine) {
    const auto& linhas = LinhasDocumentacao();
    EXPECT_EQ(linhas[0], "                                      EMITDAV.EXE");
    EXPECT_EQ(linhas[1], "");
    EXPECT_EQ(linhas[2],
              "Este programa é carregado pelo arquivo de lote EMITDAV.BAT quando se deseja");
    EXPECT_EQ(linhas[22],
              "3) No terceiro caso, também utilizado para o caso de fórmulas manipuladas, quando ");
    EXPECT_EQ(linhas[60], "  ");
    EXPECT_EQ(linhas[85],
              "que farão a impressão dos DAVs deverá ser feita no campo \"CaminhoRequisicao\"");
    EXPECT_EQ(linhas[94], "    ");
}

TEST(Documentacao, EveryCharacterHasAWindows1252Byte) {
    // The manual is Windows-1252 text: a character outside it would come back as '?'.
    for (std::string_view linha : LinhasDocumentacao()) {
        // Comparing the UTF-8 line after the round trip catches any character with no Windows-1252
        // byte.
        EXPECT_EQ(data::Cp1252ToUtf8(data::Utf8ToCp1252(linha)), linha);
    }
}

}  // namespace
}  // namespace emitdav::help
