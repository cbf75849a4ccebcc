#include <gtest/gtest.h>

#include <string>

#include <signal.h>

#include "e2e/escritor_fifo.h"
#include "e2e/observador_arquivo.h"
#include "e2e/programa_emitdav.h"
#include "support/pdf_texto.h"
#include "support/servidor_cups.h"

namespace emitdav::testes {
namespace {

// Whole runs in print-manager mode (the printer comes from the command line) against a private
// CUPS server whose default destination is HP_DeskJet.
class ImpressoraCups : public ::testing::Test {
  protected:
    ImpressoraCups() {
        servidor.AdicionarFila("HP_DeskJet");
        servidor.AdicionarFila("HP_LaserJet");
        servidor.DefinirPadraoServidor("HP_DeskJet");
        programa.Escrever("TORVANEX.INI", IniModeloTexto());
        ambiente = servidor.Ambiente();
        ambiente["EMITDAV_PRINTERS"] = "";
    }

    ResultadoProcesso Executar(const std::string& primeiro, const std::string& impressora) {
        const std::string arquivo = programa.Escrever("fila/dav.txt", "DAV de teste\n");
        return programa.Executar({primeiro, arquivo, "usuario", impressora, "GERENCIMPRESSAO"},
                                 ambiente);
    }

    std::string Lpoptions() const { return ambiente.at("HOME") + "/.cups/lpoptions"; }

    ServidorCups servidor;
    ProgramaEmitdav programa;
    std::map<std::string, std::string> ambiente;
};

TEST_F(ImpressoraCups, TheStationsPrinterIsTheUsersDefaultDuringTheRunOnly) {
    ObservadorArquivo lpoptions(Lpoptions());
    const ResultadoProcesso resultado = Executar("3", "laser");
    EXPECT_EQ(lpoptions.Parar(),
              (std::vector<std::string>{"Default HP_LaserJet\n", "Default HP_DeskJet\n"}));
    EXPECT_EQ(resultado.erros, "");
    EXPECT_EQ(resultado.status, 0);
    EXPECT_EQ(servidor.PadraoCliente(), "HP_DeskJet");

    // The page went to HP_LaserJet, its text where the text model puts line 1 at 600 dpi:
    // 24 pixels from the left (about 1 mm), 12 × 15 pixels from the top.
    ASSERT_TRUE(servidor.EsperarTrabalhos("HP_LaserJet"));
    EXPECT_FALSE(servidor.EsperarTrabalhos("HP_DeskJet"));
    const PaginaPdf pagina = LerPaginaPdf(servidor.ArquivoSaida("HP_LaserJet"));
    ASSERT_FALSE(pagina.palavras.empty());
    EXPECT_EQ(pagina.palavras[0].texto, "DAV");
    EXPECT_NEAR(pagina.palavras[0].xMin, 24 * 72.0 / 600, 1.0);
    EXPECT_NEAR(pagina.palavras[0].yMin, 180 * 72.0 / 600, 1.0);
}

// The thread that ends a run on a signal puts the user's default back through CUPS while the main
// thread still waits for its file.
TEST_F(ImpressoraCups, ARunEndedByASignalPutsTheDefaultBackAndPrintsNothing) {
    const std::string arquivo = programa.Escrever("fila/dav.txt", "");
    CriarFifo(arquivo);
    ObservadorArquivo lpoptions(Lpoptions());
    ProcessoFilho execucao =
        programa.Iniciar({"3", arquivo, "usuario", "HP_LaserJet", "GERENCIMPRESSAO"}, ambiente);
    EscritorFifo escritor(arquivo);
    ASSERT_TRUE(escritor.Aberto());
    execucao.Sinalizar(SIGTERM);
    const ResultadoProcesso resultado = execucao.Aguardar();

    EXPECT_EQ(resultado.status, 1);
    EXPECT_EQ(lpoptions.Parar(),
              (std::vector<std::string>{"Default HP_LaserJet\n", "Default HP_DeskJet\n"}));
    EXPECT_EQ(servidor.PadraoCliente(), "HP_DeskJet");
    EXPECT_FALSE(servidor.EsperarTrabalhos("HP_LaserJet"));
}

// Two runs of one user at once (stations of a terminal server), each holding the default while it
// waits for its order file: whichever ends first, each page goes to its own printer and the user
// is left with the default of before both.
TEST_F(ImpressoraCups, TwoRunsAtOnceLeaveTheUserWithTheDefaultOfBefore) {
    servidor.AdicionarFila("Epson_LX");
    static constexpr struct {
        const char* descricao;
        bool primeiraTerminaAntes;
    } kCasos[] = {{"the first run ends first", true}, {"the second run ends first", false}};
    for (const auto& caso : kCasos) {
        SCOPED_TRACE(caso.descricao);
        const std::string arquivoA = programa.Escrever("fila/a.txt", "");
        const std::string arquivoB = programa.Escrever("fila/b.txt", "");
        CriarFifo(arquivoA);
        CriarFifo(arquivoB);
        // Each run opens its order file once it has made its printer the default.
        ProcessoFilho a = programa.Iniciar(
            {"3", arquivoA, "usuario", "HP_LaserJet", "GERENCIMPRESSAO"}, ambiente);
        EscritorFifo escritorA(arquivoA);
        ASSERT_TRUE(escritorA.Aberto());
        ProcessoFilho b =
            programa.Iniciar({"3", arquivoB, "usuario", "Epson_LX", "GERENCIMPRESSAO"}, ambiente);
        EscritorFifo escritorB(arquivoB);
        ASSERT_TRUE(escritorB.Aberto());
        EXPECT_EQ(servidor.PadraoCliente(), "Epson_LX");

        escritorA.Escrever("DAV A\n");
        escritorB.Escrever("DAV B\n");
        ProcessoFilho& primeira = caso.primeiraTerminaAntes ? a : b;
        ProcessoFilho& segunda = caso.primeiraTerminaAntes ? b : a;
        (caso.primeiraTerminaAntes ? escritorA : escritorB).Fechar();
        const ResultadoProcesso resultadoPrimeira = primeira.Aguardar();
        (caso.primeiraTerminaAntes ? escritorB : escritorA).Fechar();
        const ResultadoProcesso resultadoSegunda = segunda.Aguardar();

        EXPECT_EQ(resultadoPrimeira.erros, "");
        EXPECT_EQ(resultadoPrimeira.status, 0);
        EXPECT_EQ(resultadoSegunda.erros, "");
        EXPECT_EQ(resultadoSegunda.status, 0);
        EXPECT_EQ(servidor.PadraoCliente(), "HP_DeskJet");
        for (const auto& [fila, texto] : {std::pair{"HP_LaserJet", "A"}, {"Epson_LX", "B"}}) {
            ASSERT_TRUE(servidor.EsperarTrabalhos(fila));
            const PaginaPdf pagina = LerPaginaPdf(servidor.ArquivoSaida(fila));
            ASSERT_EQ(pagina.palavras.size(), 2u);
            EXPECT_EQ(pagina.palavras[1].texto, texto);
        }
    }
}

TEST_F(ImpressoraCups, APrinterThatIsNotInstalledIsReportedAndTheRunGoesOn) {
    // CUPS queue names have no blanks, so the name as a Windows station would hold it is unknown.
    const ResultadoProcesso resultado = Executar("3", "HP LaserJet");
    EXPECT_EQ(resultado.erros,
              "A impressora \"HP LaserJet\" informada não corresponde a nenhuma das impressoras "
              "instaladas no servidor.\nAs opções disponíveis são:\nHP_DeskJet\nHP_LaserJet\n\n");
    EXPECT_EQ(resultado.status, 0);
    EXPECT_EQ(servidor.PadraoCliente(), "HP_DeskJet");
}

TEST_F(ImpressoraCups, WithoutAConfiguredPrinterTheModesMessagesEndTheRun) {
    const struct {
        const char* primeiro;
        const char* mensagem;
    } casos[] = {
        {"3",
         "Não foi especificado o local da impressão da requisição no campo CAMINHOREQUISICAO da "
         "tabela ESTACOES.\n"},
        {"om",
         "Não foi especificado o local da impressão da OM no campo CAMINHOOM da tabela "
         "ESTACOES.\n"},
        {"CQ",
         "Não foi especificado o local da impressão do Laudo de Análise no campo CAMINHOOM da "
         "tabela ESTACOES (é o mesmo local de impressão da OM).\n"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.primeiro);
        const ResultadoProcesso resultado = Executar(caso.primeiro, "");
        EXPECT_EQ(resultado.erros, std::string(caso.mensagem) +
                                       "Impressoras instaladas: \nHP_DeskJet\nHP_LaserJet\n\n");
        EXPECT_EQ(resultado.status, 1);
        EXPECT_EQ(servidor.PadraoCliente(), "HP_DeskJet");
    }
}

}  // namespace
}  // namespace emitdav::testes
