/*
 * Drives EmitirTexto, which reads a text file and draws each line of each copy onto the printing
 * surface at a height set by the line spacing. The file is chosen by the DAV type or given on the
 * command line. Each test installs an in-memory printer and a message-recording box as global
 * hooks, builds a run through Parametros and writes its input into its own program folder. It then
 * checks the drawn texts, fonts and heights, the messages, and whether the document was finished
 * or abandoned.
 */
#include "driver/emitir_texto.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "data/erros.h"
#include "data/mensagens.h"
#include "data/parametros_impressao.h"
#include "driver/printing_surface_fake.h"
#include "support/pasta_temporaria.h"

namespace emitdav::driver {
namespace {

// Records each message instead of showing it, so tests can compare the exact texts.
class CaixaGravada final : public data::MessageBox {
  public:
    void Show(const std::string& texto) override { mensagens.push_back(texto); }
    std::vector<std::string> mensagens;
};

// The text model on an in-memory 600 dpi printer, with a program folder of its own.
class EmitirTextoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int argc = 1;
        static char nome[] = "emitdav";
        static char* argv[] = {nome, nullptr};
        // Static, so that one application serves every test in the program, with argc and argv
        // outliving it as Qt requires.
        static QApplication aplicacao(argc, argv);

        DefinirSuperficieImpressao(&impressora);
        data::DefinirMessageBox(&caixa);
        Parametros({"3"});
    }

    void TearDown() override {
        // The hooks point at this fixture's members, so they are cleared before those members are
        // destroyed.
        DefinirSuperficieImpressao(nullptr);
        data::DefinirMessageBox(nullptr);
    }

    // A run of this command line in the test's program folder, station 01, with the settings of
    // a formula DAV.
    void Parametros(std::vector<const char*> argumentos) {
        argumentos.insert(argumentos.begin(), "emitdav");
        // The run is rebuilt from scratch on each call, so any setting a test changed before
        // calling Parametros is lost.
        execucao = Execucao(static_cast<int>(argumentos.size()), argumentos.data());
        execucao.PastaPrograma = pasta.Caminho();
        execucao.DadosEstacao.CodigoEstacao = "01";
        data::TParametrosImpressao& p = execucao.ParametrosImpressao;
        p.TipoDAV = "Formulas";
        p.FonteCorpo = "Courier New";
        p.TamFonteCorpo = 9;
        p.EntrelinhaCorpo = 12;
        p.MargemSupSegundoCabecalho = 340;
        p.QdeCopias = 2;
        p.CorFonte = 0x0000FF;
    }

    testes::PastaTemporaria pasta;
    // Built with no arguments; SetUp replaces it through Parametros before a test body runs.
    Execucao execucao{0, nullptr};
    testes::PrintingSurfaceFake impressora;
    CaixaGravada caixa;
};

TEST_F(EmitirTextoTest, PrintsEveryLineOfEveryCopyAtItsHeight) {
    std::string pedido;
    for (int i = 1; i <= 10; ++i) {
        // The fifth entry is an empty line, so ten lines per copy make twenty drawn texts for the
        // two copies.
        pedido += i == 5 ? "\r\n" : "01linha " + std::to_string(i) + "\r\n";
    }
    pasta.Escrever("Interfac01/Pedido.txt", pedido);
    EmitirTexto(execucao);

    ASSERT_EQ(impressora.terminados, 1);
    ASSERT_EQ(impressora.textos.size(), 20u);
    const testes::TextoDesenhado& primeira = impressora.textos[0];
    EXPECT_EQ(primeira.x, 24);  // about 1 mm at 600 dpi
    // The expected heights fit spacing × (5 × line index + 15): 12 × 15 = 180 for the first line
    // and 12 × 60 = 720 for the tenth.
    EXPECT_EQ(primeira.y, 180);
    EXPECT_EQ(primeira.texto, "01linha 1");  // prefix and all
    EXPECT_EQ(primeira.fonte.Nome, "Courier New");
    EXPECT_EQ(primeira.fonte.Tamanho, 9);
    EXPECT_EQ(primeira.fonte.Cor, 0x0000FFu);
    EXPECT_EQ(primeira.fonte.PixelsPorPolegada, 600);
    EXPECT_EQ(impressora.textos[4].texto, "");  // empty lines take their place
    EXPECT_EQ(impressora.textos[9].y, 720);
    // The index keeps counting across copies and the second copy adds its 340 top margin: 340 + 12
    // × 65.
    EXPECT_EQ(impressora.textos[10].y, 340 + 780);  // line 11: the second copy's first
}

TEST_F(EmitirTextoTest, OmPrintsOneCopyInTheOmFontWithItsPrintersSpacing) {
    Parametros({"OM", (pasta.Caminho() + "om.txt").c_str()});
    execucao.ModoOM = true;
    pasta.Escrever("om.txt", "a\nb\n");
    execucao.DadosEstacao.CaminhoOM = "Epson_LX";
    execucao.ParametrosImpressao.FonteOM = "Arial";
    execucao.ParametrosImpressao.TamFonteOM = 8;
    execucao.ParametrosImpressao.EntrelinhaOM = 20;
    // The station's OM printer matches this name in a different case, so the printer's own spacing
    // of 14 replaces EntrelinhaOM.
    execucao.ParametrosImpressao.EntrOMImpressora = "EPSON_LX";
    execucao.ParametrosImpressao.EntrOMValor = 14;
    EmitirTexto(execucao);

    ASSERT_EQ(impressora.textos.size(), 2u);
    EXPECT_EQ(impressora.textos[0].fonte.Nome, "Arial");
    // The second line has index 1: 14 × (5 + 15) = 280.
    EXPECT_EQ(impressora.textos[1].y, 14 * (5 * 2 + 10));
    // The two copies set by Parametros are reduced to one in OM mode.
    EXPECT_EQ(execucao.ParametrosImpressao.QdeCopias, 1);
    EXPECT_TRUE(caixa.mensagens.empty());
}

TEST_F(EmitirTextoTest, SpacingsBothBelowFourBecomeThreeWithAMessage) {
    execucao.ParametrosImpressao.EntrelinhaCorpo = 2;
    execucao.ParametrosImpressao.EntrelinhaOM = 0;
    execucao.ParametrosImpressao.QdeCopias = 1;
    pasta.Escrever("Interfac01/Pedido.txt", "x\n");
    EmitirTexto(execucao);
    EXPECT_EQ(caixa.mensagens,
              std::vector<std::string>{"Erro de configuração em TORVANEX.INI:\r-> Entrelinhamento "
                                       "muito pequeno ou inexistente.\r   O relatório não será "
                                       "gerado corretamente"});
    // With both spacings below four, three is used: 3 × 15 = 45 for the first line.
    EXPECT_EQ(impressora.textos.at(0).y, 3 * 15);
}

TEST_F(EmitirTextoTest, ResaleTypeReadsTheResaleFile) {
    execucao.ParametrosImpressao.TipoDAV = "revenda";
    execucao.ParametrosImpressao.QdeCopias = 1;
    pasta.Escrever("Interfac01/Peditens.txt", "produto\n");
    EmitirTexto(execucao);
    EXPECT_EQ(impressora.textos.at(0).texto, "produto");
}

TEST_F(EmitirTextoTest, FailuresAbandonTheDocument) {
    // An unknown DAV type chooses no file; a missing file cannot be opened.
    execucao.ParametrosImpressao.TipoDAV = "";
    EXPECT_THROW(EmitirTexto(execucao), data::ErroEntradaSaida);
    ASSERT_EQ(caixa.mensagens.size(), 1u);
    EXPECT_EQ(caixa.mensagens[0],
              "Erro: o parâmetro \"Tipo de DAV....................................: \" não foi "
              "informado corretamente no arquivo de configuração TORVANEX.INI. Favor corrigir "
              "antes de continuar.");

    // The upper-case type is accepted, so this failure comes from the missing Pedido.txt and names
    // its path.
    execucao.ParametrosImpressao.TipoDAV = "FORMULAS";
    try {
        EmitirTexto(execucao);
        ADD_FAILURE() << "no error";
    } catch (const data::ErroEntradaSaida& erro) {
        EXPECT_NE(std::string(erro.what()).find("Interfac01/Pedido.txt"), std::string::npos);
    }
    EXPECT_EQ(impressora.terminados, 0);
    // Each of the two failed calls abandons its document, and none is finished.
    EXPECT_EQ(impressora.abandonados, 2);
}

TEST_F(EmitirTextoTest, PrintManagerDeletesThePrintedFile) {
    const std::string arquivo = pasta.Escrever("fila/davs.txt", "x\n");
    Parametros({"3", arquivo.c_str(), "usuario", "PDF", "GERENCIMPRESSAO"});
    execucao.ModoGerenciador = true;
    EmitirTexto(execucao);
    EXPECT_EQ(impressora.textos.at(0).texto, "x");
    EXPECT_FALSE(std::filesystem::exists(arquivo));
    EXPECT_TRUE(caixa.mensagens.empty());

    // A file that is gone already cannot be deleted: the user is told, the run goes on.
    pasta.Escrever("fila/davs.txt", "x\n");
    std::filesystem::remove(arquivo);
    // With no copies the run is expected not to throw, so the failed deletion is the only thing
    // reported.
    execucao.ParametrosImpressao.QdeCopias = 0;
    EmitirTexto(execucao);
    EXPECT_EQ(caixa.mensagens,
              std::vector<std::string>{"Erro ao tentar imprimir o arquivo \"" + arquivo + "\""});
}

}  // namespace
}  // namespace emitdav::driver
