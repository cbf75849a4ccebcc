/*
 * Tests how the lines of an order file become report rows, each with a field name made of copy and
 * row number, its text, position and font. A body line drops its first two characters and lies at
 * the body margin plus one spacing per row; when the fiscal printer is named exactly, the first
 * three lines become header rows in the header font and margins instead. Each later copy is
 * shifted down by its number times the vertical coefficient times the second header's margin. The
 * file also tests the order file's name and the working folder.
 */
#include "driver/linhas_relatorio.h"

#include <gtest/gtest.h>

#include "data/estado_programa.h"

namespace emitdav::driver {
namespace {

// Settings shared by the tests; only the fiscal printer name changes, empty by default so no
// header is made.
data::TParametrosImpressao Parametros(const std::string& ecf = "") {
    data::TParametrosImpressao p;
    p.ECFUtilizado = ecf;
    p.CoeficienteVertical = 1.73;
    p.MargemSupSegundoCabecalho = 340;
    p.FonteCabecalho = "Times New Roman";
    p.TamFonteCabecalho = 10;
    p.MargemSupCabecalho = 30;
    p.MargemEsqCabecalho = 130;
    p.EntrelinhaCabecalho = 20;
    p.MargemEsquerdaGeral = 18;
    p.FonteCorpo = "Courier New";
    p.TamFonteCorpo = 9;
    p.MargemSupCorpo = 72;
    p.EntrelinhaCorpo = 12;
    return p;
}

// The empty middle line gives no row and does not advance the number: the two rows are numbered 2
// and 3 and lie at 2 and 3 spacings. The first digit after C is the copy.
TEST(LinhasDaCopia, BodyLinesWithoutFiscalHeader) {
    const std::vector<std::string> linhas = {"01A", "02", "03B"};
    const data::TParametrosImpressao p = Parametros();
    EXPECT_EQ(LinhasDaCopia(linhas, p, 0), (std::vector<LinhaRelatorio>{
                                               {"C00002", "A", 18, 72 + 2 * 12, "Courier New", 9},
                                               {"C00003", "B", 18, 72 + 3 * 12, "Courier New", 9},
                                           }));
    // Copy 1 lies 1 × 1.73 × 340 = 588.2, rounded to 588, units lower.
    EXPECT_EQ(LinhasDaCopia(linhas, p, 1),
              (std::vector<LinhaRelatorio>{
                  {"C10002", "A", 18, 72 + 2 * 12 + 588, "Courier New", 9},
                  {"C10003", "B", 18, 72 + 3 * 12 + 588, "Courier New", 9},
              }));
}

TEST(LinhasDaCopia, FiscalHeaderTakesTheFirstThreeLines) {
    const std::vector<std::string> linhas = {"xx   CNPJ", "xxIE", "xx", "xx  corpo"};
    const data::TParametrosImpressao p = Parametros("Utiliza ECF AM");
    // Header rows lose their first two characters and leading blanks, and lie at 30, 50 and 70,
    // one header spacing of 20 apart.
    EXPECT_EQ(LinhasDaCopia(linhas, p, 0),
              (std::vector<LinhaRelatorio>{
                  {"C00001", "CNPJ", 130, 30, "Times New Roman", 10},
                  {"C00002", "IE", 130, 50, "Times New Roman", 10},
                  {"C00003", "", 130, 70, "Times New Roman", 10},
                  // Blanks of body lines are kept; the n-th body line lies at (n + 1) spacings.
                  {"C00005", "  corpo", 18, 72 + 2 * 12, "Courier New", 9},
              }));
}

// Only the three names, exactly as written, enable the header: upper case, a trailing blank, an
// empty name and a shorter name all fail.
TEST(LinhasDaCopia, FiscalPrinterNamesAreExact) {
    for (const char* ecf : {"Utiliza ECF ATS", "Utiliza ECF AM", "Utiliza ECF Digifarma"}) {
        EXPECT_TRUE(ImpressoraFiscalEmUso(ecf)) << ecf;
    }
    for (const char* ecf : {"UTILIZA ECF AM", "Utiliza ECF AM ", "", "Utiliza ECF"}) {
        EXPECT_FALSE(ImpressoraFiscalEmUso(ecf)) << ecf;
    }
    // In another letter case the first lines are body lines.
    const auto linhas = LinhasDaCopia({"xxA"}, Parametros("utiliza ecf am"), 0);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].Campo, "C00002");
}

// A file shorter than the header still gives all three header rows, the missing one with empty
// text.
TEST(LinhasDaCopia, ShortFileWithFiscalHeader) {
    const auto linhas = LinhasDaCopia({"xxA", "xxB"}, Parametros("Utiliza ECF ATS"), 0);
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[2].Campo, "C00003");
    EXPECT_EQ(linhas[2].Conteudo, "");
}

// The first 200 characters are "xx", 197 a's and "b"; dropping the first two leaves 198.
TEST(LinhasDaCopia, OnlyTheFirst200CharactersOfALineAreRead) {
    std::string longa = "xx" + std::string(197, 'a') + "bcdefg";
    const auto linhas = LinhasDaCopia({longa}, Parametros(), 0);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].Conteudo, std::string(197, 'a') + "b");
}

// The row number is padded to four digits and grows past them: the 10000th row of copy 2 is number
// 10001, giving C210001.
TEST(LinhasDaCopia, CounterAbove9999HasMoreDigits) {
    std::vector<std::string> linhas(10000, "xxL");
    const auto resultado = LinhasDaCopia(linhas, Parametros(), 2);
    EXPECT_EQ(resultado.front().Campo, "C20002");
    EXPECT_EQ(resultado.back().Campo, "C210001");
}

// A coefficient in TORVANEX.INI too large (or too negative) for a 64-bit offset: the offset
// stops at the 64-bit limit and the position keeps the low 32 bits of its sum, as positions
// beyond 32 bits always have, instead of an undefined conversion or sum.
TEST(LinhasDaCopia, HugeCoefficientsWrapLikeOtherLargeSettings) {
    struct Case {
        double coefficient;
        std::int32_t y;  // of the first body line of copy 1
    };
    static constexpr Case kCases[] = {
        {1e30, 72 + 2 * 12 - 1},  // INT64_MAX: low 32 bits all ones
        {-1e30, 72 + 2 * 12},     // INT64_MIN: low 32 bits zero
        {1e300, 72 + 2 * 12 - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.coefficient);
        data::TParametrosImpressao p = Parametros();
        p.CoeficienteVertical = c.coefficient;
        // Copy 1, so the offset is the coefficient times 340 and is applied to the row.
        const auto linhas = LinhasDaCopia({"01A"}, p, 1);
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0].Y, c.y);
    }
}

// The resale type in any letter case gives Peditens.txt whatever the number; otherwise -1 gives
// Pedido.txt, and other numbers, 0 and -2 here, are appended to "Pedido".
TEST(NomeArquivoPedido, ChoosesTheOrderFile) {
    EXPECT_EQ(NomeArquivoPedido("revenda", 3), "Peditens.txt");
    EXPECT_EQ(NomeArquivoPedido("FORMULAS", -1), "Pedido.txt");
    EXPECT_EQ(NomeArquivoPedido("", -1), "Pedido.txt");
    EXPECT_EQ(NomeArquivoPedido("FORMULAS", 0), "Pedido0.txt");
    EXPECT_EQ(NomeArquivoPedido("FORMULAS", -2), "Pedido-2.txt");
}

// The station code is appended to Interfac; an empty code leaves Interfac itself, both under
// PastaPrograma and ending in a slash.
TEST(PastaTrabalho, IsTheStationsFolderOrInterfacItself) {
    const char* argumentos[] = {"emitdav"};
    data::TEstadoPrograma estado(1, argumentos);
    estado.PastaPrograma = "/opt/torvanex/";
    estado.DadosEstacao.CodigoEstacao = "01";
    EXPECT_EQ(PastaTrabalho(estado), "/opt/torvanex/Interfac01/");
    estado.DadosEstacao.CodigoEstacao = "";
    EXPECT_EQ(PastaTrabalho(estado), "/opt/torvanex/Interfac/");
}

}  // namespace
}  // namespace emitdav::driver
