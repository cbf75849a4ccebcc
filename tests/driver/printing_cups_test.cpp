/*
 * Drives the CUPS printing surface against a private CUPS server that the fixture starts, with its
 * settings passed to libcups through environment variables. Each test adds queues and sets server
 * or user defaults, then checks what the surface lists, selects and prints. One test runs the
 * program's printer choice inside a default-printer guard, prints one document, and reads the PDF
 * that the server wrote for the queue. A separate test points libcups at a socket that does not
 * exist.
 */
#include "driver/platform/printing_cups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "data/estado_programa.h"
#include "data/mensagens.h"
#include "driver/aplicacao_gui.h"
#include "driver/impressora_padrao.h"
#include "support/pdf_texto.h"
#include "support/servidor_cups.h"

namespace emitdav::testes {
namespace {

using driver::ErroImpressora;

// Points libcups of this test program at `ambiente`; each test runs in a program of its own, so
// this comes before libcups reads its settings.
void UsarAmbiente(const std::map<std::string, std::string>& ambiente) {
    // An empty value removes the variable rather than setting it to empty, so a setting inherited
    // from the shell cannot carry into the test; LPDEST and PRINTER are removed this way below.
    for (const auto& [nome, valor] : ambiente) {
        if (valor.empty()) {
            ::unsetenv(nome.c_str());
        } else {
            ::setenv(nome.c_str(), valor.c_str(), 1);
        }
    }
}

class ImpressorasCups : public ::testing::Test {
  protected:
    ImpressorasCups() {
        GarantirAplicacaoGui();
        UsarAmbiente(servidor.Ambiente());
    }

    ServidorCups servidor;
    // Members are built before the constructor body, so this surface is created before
    // UsarAmbiente sets the server's environment.
    std::unique_ptr<driver::PrintingSurface> superficie = driver::CriarImpressorasCups();
};

TEST_F(ImpressorasCups, QueuesAreThePrintersInTheServersOrder) {
    servidor.AdicionarFila("HP_LaserJet");
    servidor.AdicionarFila("HP_DeskJet");
    servidor.AdicionarFila("HP_LaserJet_Copia_2");
    servidor.AdicionarFila("Impressora_Balc\xC3\xA3o");

    // The list follows the server's order, not the order of adding: HP_LaserJet was added first,
    // yet HP_DeskJet comes first. The last name is also reported with different bytes than it was
    // added with.
    EXPECT_EQ(superficie->Impressoras(),
              (std::vector<std::string>{"HP_DeskJet", "HP_LaserJet", "HP_LaserJet_Copia_2",
                                        "Impressora_Balc\xE3o"}));
    // Index 1 is HP_LaserJet in the list above, and its port is the file URI of the queue's output
    // file. Index 4 is one past the four queues.
    const driver::NomesImpressora nomes = superficie->Nomes(1);
    EXPECT_EQ(nomes.Dispositivo, "HP_LaserJet");
    EXPECT_EQ(nomes.Driver, "Teste PDF");
    EXPECT_EQ(nomes.Porta, "file://" + servidor.ArquivoSaida("HP_LaserJet"));
    EXPECT_THROW(superficie->Nomes(4), ErroImpressora);
}

TEST_F(ImpressorasCups, TheUsersDefaultIsWrittenToLpoptionsAndFollowedAtEveryUse) {
    servidor.AdicionarFila("HP_DeskJet");
    servidor.AdicionarFila("HP_LaserJet");
    servidor.AdicionarFila("Impressora_Balc\xC3\xA3o");
    superficie->SelecionarPadrao();
    // With no server default, selecting the default gives -1. Setting one afterwards changes
    // IndiceAtual without selecting again, so the default is looked up at each use.
    EXPECT_EQ(superficie->IndiceAtual(), -1);
    servidor.DefinirPadraoServidor("HP_DeskJet");
    EXPECT_EQ(superficie->IndiceAtual(), 0);

    superficie->DefinirPadraoUsuario("HP_LaserJet");
    EXPECT_EQ(superficie->IndiceAtual(), 1);
    EXPECT_EQ(servidor.PadraoCliente(), "HP_LaserJet");
    superficie->DefinirPadraoUsuario("Impressora_Balc\xE3o");
    EXPECT_EQ(servidor.PadraoCliente(), "Impressora_Balc\xC3\xA3o");
    // A name with a space is not a queue, so the call throws and the stored client default stays
    // as it was.
    EXPECT_THROW(superficie->DefinirPadraoUsuario("HP LaserJet"), ErroImpressora);
    EXPECT_EQ(servidor.PadraoCliente(), "Impressora_Balc\xC3\xA3o");

    superficie->SelecionarImpressora(0);
    EXPECT_EQ(superficie->IndiceAtual(), 0);
}

TEST_F(ImpressorasCups, ResolutionComesFromThePpdElse300) {
    servidor.AdicionarFila("Larga", "600x300dpi");
    servidor.AdicionarFila("Sem_Resolucao", "");
    const struct {
        int indice;
        int x, y;
    } casos[] = {{0, 600, 300}, {1, 300, 300}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.indice);
        superficie->SelecionarImpressora(caso.indice);
        // Resolution is asked for only inside an open document, so each case begins one and ends
        // it.
        superficie->IniciarDocumento("Resolucao");
        EXPECT_EQ(superficie->ResolucaoHorizontal(), caso.x);
        EXPECT_EQ(superficie->ResolucaoVertical(), caso.y);
        superficie->TerminarDocumento();
    }
}

TEST_F(ImpressorasCups, WithoutADefaultNoDocumentBegins) {
    servidor.AdicionarFila("HP_DeskJet");
    superficie->SelecionarPadrao();
    EXPECT_EQ(superficie->IndiceAtual(), -1);
    EXPECT_THROW(superficie->IniciarDocumento("Teste"), ErroImpressora);
}

// The run's whole sequence on a real server: the configured printer is the user's default while
// the document prints, the document goes to it, and the previous default comes back.
TEST_F(ImpressorasCups, TheStationsPrinterIsTheDefaultWhileTheJobPrints) {
    servidor.AdicionarFila("HP_DeskJet");
    servidor.AdicionarFila("HP_LaserJet");
    servidor.DefinirPadraoServidor("HP_DeskJet");
    driver::DefinirSuperficieImpressao(superficie.get());
    const char* argumentos[] = {"emitdav", "3"};
    driver::Execucao execucao(2, argumentos);
    execucao.DadosEstacao.CaminhoRequisicao = "laser";

    {
        // The guard lives for this block only. When the block ends, the user default that the
        // guard found (HP_DeskJet) is written back, as checked after the block.
        const driver::GuardaImpressoraPadrao guarda(
            driver::RegistroPadrao(servidor.Ambiente().at("HOME")));
        driver::EscolherImpressora(execucao);
        // The station's setting laser comes out as the queue HP_LaserJet, which also becomes the
        // client default before anything prints.
        EXPECT_EQ(execucao.DadosEstacao.CaminhoRequisicao, "HP_LaserJet");
        EXPECT_EQ(servidor.PadraoCliente(), "HP_LaserJet");

        superficie->IniciarDocumento("DAV3");
        superficie->DefinirFonte({"Liberation Sans", 10, 0, superficie->ResolucaoHorizontal()});
        superficie->DesenharTexto(600, 300, "Pedido");
        superficie->TerminarDocumento();
        EXPECT_EQ(guarda.ImpressoraPadraoAnterior(), "HP_DeskJet");
    }
    driver::DefinirSuperficieImpressao(nullptr);

    EXPECT_EQ(servidor.PadraoCliente(), "HP_DeskJet");
    ASSERT_TRUE(servidor.EsperarTrabalhos("HP_LaserJet"));
    EXPECT_FALSE(std::filesystem::exists(servidor.ArquivoSaida("HP_DeskJet")));
    const PaginaPdf pagina = LerPaginaPdf(servidor.ArquivoSaida("HP_LaserJet"));
    EXPECT_NEAR(pagina.largura, 595.3, 1);
    EXPECT_NEAR(pagina.altura, 841.9, 1);
    ASSERT_EQ(pagina.palavras.size(), 1u);
    EXPECT_EQ(pagina.palavras[0].texto, "Pedido");
    // The word is drawn at device pixel (600, 300) and found at 72 by 36 points, which is one inch
    // across and half an inch down. So this queue reports 600 dpi on both axes.
    EXPECT_NEAR(pagina.palavras[0].xMin, 72, 1);
    EXPECT_NEAR(pagina.palavras[0].yMin, 36, 1);
}

TEST(ImpressorasCupsInalcancavel, AServerThatCannotBeReachedHasNoPrinters) {
    GarantirAplicacaoGui();
    PastaTemporaria pasta;
    // The socket file is never created in the empty temporary folder, and the empty LPDEST and
    // PRINTER are unset. So neither a server nor the environment names a printer.
    UsarAmbiente({{"CUPS_SERVER", pasta.Caminho() + "nenhum.sock"},
                  {"CUPS_SERVERROOT", pasta.Caminho()},
                  {"HOME", pasta.Caminho()},
                  {"LPDEST", ""},
                  {"PRINTER", ""}});
    const std::unique_ptr<driver::PrintingSurface> superficie = driver::CriarImpressorasCups();
    superficie->SelecionarPadrao();
    EXPECT_TRUE(superficie->Impressoras().empty());
    EXPECT_EQ(superficie->IndiceAtual(), -1);
    EXPECT_THROW(superficie->IniciarDocumento("Teste"), ErroImpressora);
}

}  // namespace
}  // namespace emitdav::testes
