/*
 * End-to-end print jobs in the demo folder: each test writes TORVANEX.INI through Configurar and
 * an order file, runs emitdav, then checks the RELATORIO rows stored in Interfac/torvanex.bd and
 * where words landed on the PDF that the 600 dpi folder printer Demo_PDF received. Expected
 * positions are given in device pixels and turned into PDF points by Pontos, with a tolerance of
 * 1.5 points.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/programa_emitdav.h"
#include "support/bancos_teste.h"
#include "support/pdf_texto.h"

namespace emitdav::testes {
namespace {

// Device pixels at 600 dpi in points of the PDF page.
constexpr double Pontos(double pixels) {
    // There are 72 points and 600 pixels per inch; 780 pixels gives 780 × 72 / 600 = 93.6 points.
    return pixels * 72.0 / 600.0;
}

// One RELATORIO row as the test reads it back.
struct Linha {
    // The row's CAMPO name, such as C00001; Relatorio orders rows by it.
    std::string campo;
    std::string conteudo;
    // X and Y come back as 64-bit integers and are narrowed to int.
    int x, y;
    // Defaulted equality lets EXPECT_EQ compare whole vectors of rows at once.
    bool operator==(const Linha&) const = default;
};

// Googletest finds PrintTo by argument-dependent lookup and prints a failing row as campo
// 'conteudo' x,y instead of raw bytes.
void PrintTo(const Linha& linha, std::ostream* saida) {
    *saida << linha.campo << " '" << linha.conteudo << "' " << linha.x << "," << linha.y;
}

// The demo's program folder: user "demo" at station 01, whose printer Demo_PDF is a 600 dpi
// folder printer, and the settings of the manual.
class Trabalho : public ::testing::Test {
  protected:
    Trabalho() {
        CriarBancos(programa.Pasta(), true);
        programa.Escrever("impressoras/Demo_PDF/dpi", "600");
    }

    // Each call writes the whole INI again and replaces the previous one; only ECF, model, copies
    // and type vary between tests.
    void Configurar(const std::string& ecf, const std::string& modelo, int copias,
                    const std::string& tipo = "FORMULAS") {
        programa.Escrever(
            "TORVANEX.INI",
            LinhaIni("ECF UTILIZADO", ecf) + LinhaIni("TIPO DE DAV", tipo) +
                LinhaIni("MODELO DO DAV", modelo) +
                LinhaIni("COEFICIENTE VERTICAL IMPRESSORA", "1.73") +
                LinhaIni("QDE DE COPIAS", std::to_string(copias)) +
                LinhaIni("FONTE DO CABECALHO", "Times New Roman") +
                LinhaIni("TAMANHO DO FONTE DO CABECALHO", "10") +
                LinhaIni("MARGEM SUPERIOR DO CABECALHO", "30") +
                LinhaIni("MARGEM ESQUERDA DO CABECALHO", "130") +
                LinhaIni("ENTRELINHAMENTO DO CABECALHO", "20") +
                LinhaIni("MARGEM SUP. DO SEGUNDO CABECALHO", "340") +
                LinhaIni("MARGEM ESQUERDA GERAL", "18") +
                LinhaIni("FONTE DO CORPO", "Courier New") +
                LinhaIni("TAMANHO DO FONTE DO CORPO", "9") +
                LinhaIni("MARGEM SUPERIOR DO CORPO", "72") +
                LinhaIni("ENTRELINHAMENTO DO CORPO", "12") + LinhaIni("FONTE DA OM", "Arial") +
                LinhaIni("TAMANHO DO FONTE DA OM", "8") + LinhaIni("ENTRELINHAMENTO DA OM", "14"));
    }

    // Reads back one report's rows ordered by CAMPO, so the comparison does not depend on the
    // order of insertion.
    std::vector<Linha> Relatorio(const std::string& nome) const {
        std::vector<Linha> linhas;
        for (const data::SqlRow& linha :
             ExecutarSql(programa.Pasta() + "Interfac/torvanex.bd",
                         "select CAMPO, CONTEUDO, X, Y from RELATORIO where RELATORIO = ? "
                         "order by CAMPO",
                         {nome}, 1)) {
            linhas.push_back({std::get<std::string>(linha[0]), std::get<std::string>(linha[1]),
                              static_cast<int>(std::get<std::int64_t>(linha[2])),
                              static_cast<int>(std::get<std::int64_t>(linha[3]))});
        }
        return linhas;
    }

    // Only .pdf files count, so the dpi file in the same folder is ignored; directory order is
    // unspecified, so callers only count the result or use its single entry.
    std::vector<std::string> Impressos() const {
        std::vector<std::string> arquivos;
        for (const auto& entrada :
             std::filesystem::directory_iterator(programa.Pasta() + "impressoras/Demo_PDF")) {
            if (entrada.path().extension() == ".pdf") {
                arquivos.push_back(entrada.path().string());
            }
        }
        return arquivos;
    }

    // The one page printed by the run.
    PaginaPdf Pagina() const {
        const std::vector<std::string> impressos = Impressos();
        // With no page or several pages, a non-fatal failure is recorded and an empty page is
        // returned, so later EsperarEm calls fail their ASSERT instead of reading the wrong file.
        if (impressos.size() != 1) {
            ADD_FAILURE() << impressos.size() << " pages printed";
            return {};
        }
        return LerPaginaPdf(impressos[0]);
    }

    ProgramaEmitdav programa;
};

// Returns the ocorrencia-th match counted from 0 in page order; && short-circuits, so the counter
// drops only on matching words: with ocorrencia 1 the first match is skipped.
const PalavraPdf* Palavra(const PaginaPdf& pagina, const std::string& texto, int ocorrencia = 0) {
    for (const PalavraPdf& palavra : pagina.palavras) {
        if (palavra.texto == texto && ocorrencia-- == 0) {
            return &palavra;
        }
    }
    return nullptr;
}

void EsperarEm(const PaginaPdf& pagina, const std::string& texto, double xPixels, double yPixels,
               int ocorrencia = 0) {
    SCOPED_TRACE(texto);
    const PalavraPdf* palavra = Palavra(pagina, texto, ocorrencia);
    // ASSERT_NE returns only from this void helper, so the test itself goes on to its next check.
    ASSERT_NE(palavra, nullptr);
    EXPECT_NEAR(palavra->xMin, Pontos(xPixels), 1.5);
    EXPECT_NEAR(palavra->yMin, Pontos(yPixels), 1.5);
}

TEST_F(Trabalho, FormulaInTheLayoutModelWithTheFiscalHeader) {
    // The mixed-case model "Largo" runs like "LARGO" in the next test, and the ECF setting is what
    // puts the 01 lines in the header at margin 130.
    Configurar("Utiliza ECF AM", "Largo", 2);
    programa.Escrever("Interfac01/Pedido3.txt",
                      "01   CNPJ\r\n01IE\r\n01DAV\r\n02Formula\r\n02\r\n02  Cafe\xedna\r\n");
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    EXPECT_EQ(resultado.erros, "");
    EXPECT_EQ(resultado.status, 0);

    // Copy 1 lies round(1 × 1.73 × 340) = 588 units lower.
    EXPECT_EQ(Relatorio("DAV3"), (std::vector<Linha>{
                                     {"C00001", "CNPJ", 130, 30},
                                     {"C00002", "IE", 130, 50},
                                     {"C00003", "DAV", 130, 70},
                                     {"C00005", "Formula", 18, 96},
                                     {"C00006", "  Cafe\xedna", 18, 108},
                                     {"C10001", "CNPJ", 130, 618},
                                     {"C10002", "IE", 130, 638},
                                     {"C10003", "DAV", 130, 658},
                                     {"C10005", "Formula", 18, 684},
                                     {"C10006", "  Cafe\xedna", 18, 696},
                                 }));
    // 6 device pixels to the layout unit at 600 dpi.
    const PaginaPdf pagina = Pagina();
    EsperarEm(pagina, "CNPJ", 130 * 6, 30 * 6);
    EsperarEm(pagina, "Formula", 18 * 6, 96 * 6);
    // Body blanks are kept: two blanks of 9-point Courier, 45 device pixels each.
    EsperarEm(pagina, "Cafeína", 18 * 6 + 2 * 45, 108 * 6);
    // The second CNPJ lies on the same single page at 618 units, so both copies print on one page.
    EsperarEm(pagina, "CNPJ", 130 * 6, 618 * 6, 1);
}

TEST_F(Trabalho, FormulaInTheLayoutModelWithoutFiscalHeader) {
    // Without the ECF setting, the 01 line is placed in the body at the general margin 18 like the
    // others, and the empty middle line again stores no row.
    Configurar("", "LARGO", 1);
    programa.Escrever("Interfac01/Pedido3.txt", "01A\r\n02\r\n03B\r\n");
    ASSERT_EQ(programa.Executar({"3", "", "demo"}).status, 0);
    EXPECT_EQ(Relatorio("DAV3"),
              (std::vector<Linha>{{"C00002", "A", 18, 96}, {"C00003", "B", 18, 108}}));
    EsperarEm(Pagina(), "B", 18 * 6, 108 * 6);
}

// An empty first parameter prints Pedido.txt as report "DAV-1"; a second run with the resale path
// prints Peditens.txt as "DAV".
TEST_F(Trabalho, TheWholeOrderAndTheResaleOrder) {
    Configurar("", "LARGO", 1);
    programa.Escrever("Interfac01/Pedido.txt", "01pedido\r\n");
    programa.Escrever("Interfac01/Peditens.txt", "01revenda\r\n");
    ASSERT_EQ(programa.Executar({"", "", "demo"}).status, 0);
    EXPECT_EQ(Relatorio("DAV-1"), (std::vector<Linha>{{"C00002", "pedido", 18, 96}}));

    // A first parameter naming the resale file prints "Peditens.txt" as report "DAV".
    ASSERT_EQ(programa.Executar({"C:\\TORVANEX\\PEDITENS.TXT", "", "demo"}).status, 0);
    EXPECT_EQ(Relatorio("DAV"), (std::vector<Linha>{{"C00002", "revenda", 18, 96}}));
    // Two pages show that the second run printed too and the first run's page stayed in the
    // folder.
    EXPECT_EQ(Impressos().size(), 2u);
}

// In the text model the lines are printed as they stand, prefix included, and no RELATORIO rows
// are stored.
TEST_F(Trabalho, TheTextModelStacksTheCopies) {
    Configurar("", "TEXTO", 2);
    programa.Escrever("Interfac01/Pedido.txt", "01um\r\n\r\n01tres\r\n");
    ASSERT_EQ(programa.Executar({"3", "", "demo"}).status, 0);
    const PaginaPdf pagina = Pagina();
    // Left margin round(600 / 25.4) = 24; line n of copy c at c × 340 + 12 × (5n + 10).
    EsperarEm(pagina, "01um", 24, 12 * 15);
    EsperarEm(pagina, "01tres", 24, 12 * 25);
    // Copy 1 starts 340 pixels lower: 340 + 12 × (5 + 10) = 520 pixels, on the same page as copy
    // 0.
    EsperarEm(pagina, "01um", 24, 340 + 12 * 30, 1);
    EXPECT_TRUE(Relatorio("DAV3").empty());
}

TEST_F(Trabalho, OmAndCqPrintOneCopyOfTheirFile) {
    Configurar("", "LARGO", 2);
    // The mode is accepted in upper and lower case; the INI asks for 2 copies, yet each run prints
    // its file only once.
    for (const char* modo : {"OM", "cq"}) {
        SCOPED_TRACE(modo);
        const std::string arquivo = programa.Escrever("om.txt", std::string(modo) + "-linha\n");
        // Recreating the printer folder drops the previous pass's page, so Pagina finds exactly
        // one.
        std::filesystem::remove_all(programa.Pasta() + "impressoras/Demo_PDF");
        programa.Escrever("impressoras/Demo_PDF/dpi", "600");
        const ResultadoProcesso resultado = programa.Executar({modo, arquivo, "demo"});
        EXPECT_EQ(resultado.erros, "");
        ASSERT_EQ(resultado.status, 0);
        const PaginaPdf pagina = Pagina();
        EXPECT_EQ(pagina.palavras.size(), 1u);
        // 14 × 15 = 210 pixels matches the text model's first-line formula with the OM spacing of
        // 14 in place of the body's 12.
        EsperarEm(pagina, std::string(modo) + "-linha", 24, 14 * 15);
    }
}

TEST_F(Trabalho, PrintManagerPrintsAndDeletesItsFile) {
    Configurar("", "TEXTO", 1);
    const std::string arquivo = programa.Escrever("fila/formula.txt", "02formula\r\n");
    const ResultadoProcesso resultado =
        programa.Executar({"3", arquivo, "balcao", "Demo_PDF", "GERENCIMPRESSAO"});
    EXPECT_EQ(resultado.erros, "");
    EXPECT_EQ(resultado.status, 0);
    EXPECT_NE(Palavra(Pagina(), "02formula"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(arquivo));
}

TEST_F(Trabalho, AMissingOrderFileFailsTheRunAfterTheOldRowsAreGone) {
    Configurar("", "LARGO", 1);
    programa.Escrever("Interfac01/Pedido3.txt", "01antigo\r\n");
    ASSERT_EQ(programa.Executar({"3", "", "demo"}).status, 0);
    ASSERT_EQ(Relatorio("DAV3").size(), 1u);
    // Removing the order file makes the second run fail, while the DAV3 row from the first run is
    // still in the database.
    std::filesystem::remove(programa.Pasta() + "Interfac01/Pedido3.txt");

    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    // Headless, the failure's report goes to standard error.
    EXPECT_NE(resultado.erros.find("Interfac01/Pedido3.txt"), std::string::npos) << resultado.erros;
    EXPECT_EQ(resultado.status, 1);
    // The empty report shows that the run deletes the report's old rows before it reads the order
    // file.
    EXPECT_TRUE(Relatorio("DAV3").empty());
    EXPECT_EQ(Impressos().size(), 1u);  // only the first run's page
}

}  // namespace
}  // namespace emitdav::testes
