#include "driver/emitir_texto.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "data/erros.h"
#include "data/estado_programa.h"
#include "data/mensagens.h"
#include "data/parametros_impressao.h"
#include "driver/estado_driver.h"
#include "driver/main_window.h"
#include "driver/printing_surface_fake.h"
#include "support/pasta_temporaria.h"

namespace emitdav::driver {
namespace {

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
        static QApplication aplicacao(argc, argv);

        DefinirSuperficieImpressao(&impressora);
        data::DefinirMessageBox(&caixa);
        data::PastaPrograma = pasta.Caminho();
        data::DadosEstacao = {};
        data::DadosEstacao.CodigoEstacao = "01";
        data::ParametrosImpressao = {};
        data::ParametrosImpressao.TipoDAV = "Formulas";
        data::ParametrosImpressao.FonteCorpo = "Courier New";
        data::ParametrosImpressao.TamFonteCorpo = 9;
        data::ParametrosImpressao.EntrelinhaCorpo = 12;
        data::ParametrosImpressao.MargemSupSegundoCabecalho = 340;
        data::ParametrosImpressao.QdeCopias = 2;
        data::ParametrosImpressao.CorFonte = 0x0000FF;
        ModoOM = ModoCQ = ModoGerenciador = false;
        Parametros({"3"});
    }

    void TearDown() override {
        DefinirSuperficieImpressao(nullptr);
        data::DefinirMessageBox(nullptr);
    }

    static void Parametros(std::vector<const char*> argumentos) {
        argumentos.insert(argumentos.begin(), "emitdav");
        data::DefinirLinhaComando(static_cast<int>(argumentos.size()), argumentos.data());
    }

    testes::PastaTemporaria pasta;
    testes::PrintingSurfaceFake impressora;
    CaixaGravada caixa;
};

TEST_F(EmitirTextoTest, PrintsEveryLineOfEveryCopyAtItsHeight) {
    std::string pedido;
    for (int i = 1; i <= 10; ++i) {
        pedido += i == 5 ? "\r\n" : "01linha " + std::to_string(i) + "\r\n";
    }
    pasta.Escrever("Interfac01/Pedido.txt", pedido);
    EmitirTexto();

    ASSERT_EQ(impressora.terminados, 1);
    ASSERT_EQ(impressora.textos.size(), 20u);
    const testes::TextoDesenhado& primeira = impressora.textos[0];
    EXPECT_EQ(primeira.x, 24);  // about 1 mm at 600 dpi
    EXPECT_EQ(primeira.y, 180);
    EXPECT_EQ(primeira.texto, "01linha 1");  // prefix and all
    EXPECT_EQ(primeira.fonte.Nome, "Courier New");
    EXPECT_EQ(primeira.fonte.Tamanho, 9);
    EXPECT_EQ(primeira.fonte.Cor, 0x0000FFu);
    EXPECT_EQ(primeira.fonte.PixelsPorPolegada, 600);
    EXPECT_EQ(impressora.textos[4].texto, "");  // empty lines take their place
    EXPECT_EQ(impressora.textos[9].y, 720);
    EXPECT_EQ(impressora.textos[10].y, 340 + 780);  // line 11: the second copy's first
}

TEST_F(EmitirTextoTest, OmPrintsOneCopyInTheOmFontWithItsPrintersSpacing) {
    ModoOM = true;
    Parametros({"OM", (pasta.Caminho() + "om.txt").c_str()});
    pasta.Escrever("om.txt", "a\nb\n");
    data::DadosEstacao.CaminhoOM = "Epson_LX";
    data::ParametrosImpressao.FonteOM = "Arial";
    data::ParametrosImpressao.TamFonteOM = 8;
    data::ParametrosImpressao.EntrelinhaOM = 20;
    data::ParametrosImpressao.EntrOMImpressora = "EPSON_LX";
    data::ParametrosImpressao.EntrOMValor = 14;
    EmitirTexto();

    ASSERT_EQ(impressora.textos.size(), 2u);
    EXPECT_EQ(impressora.textos[0].fonte.Nome, "Arial");
    EXPECT_EQ(impressora.textos[1].y, 14 * (5 * 2 + 10));
    EXPECT_EQ(data::ParametrosImpressao.QdeCopias, 1);
    EXPECT_TRUE(caixa.mensagens.empty());
}

TEST_F(EmitirTextoTest, SpacingsBothBelowFourBecomeThreeWithAMessage) {
    data::ParametrosImpressao.EntrelinhaCorpo = 2;
    data::ParametrosImpressao.EntrelinhaOM = 0;
    data::ParametrosImpressao.QdeCopias = 1;
    pasta.Escrever("Interfac01/Pedido.txt", "x\n");
    EmitirTexto();
    EXPECT_EQ(caixa.mensagens,
              std::vector<std::string>{"Erro de configuração em TORVANEX.INI:\r-> Entrelinhamento "
                                       "muito pequeno ou inexistente.\r   O relatório não será "
                                       "gerado corretamente"});
    EXPECT_EQ(impressora.textos.at(0).y, 3 * 15);
}

TEST_F(EmitirTextoTest, ResaleTypeReadsTheResaleFile) {
    data::ParametrosImpressao.TipoDAV = "revenda";
    data::ParametrosImpressao.QdeCopias = 1;
    pasta.Escrever("Interfac01/Peditens.txt", "produto\n");
    EmitirTexto();
    EXPECT_EQ(impressora.textos.at(0).texto, "produto");
}

TEST_F(EmitirTextoTest, FailuresAbandonTheDocument) {
    // An unknown DAV type chooses no file; a missing file cannot be opened.
    data::ParametrosImpressao.TipoDAV = "";
    EXPECT_THROW(EmitirTexto(), data::ErroEntradaSaida);
    ASSERT_EQ(caixa.mensagens.size(), 1u);
    EXPECT_EQ(caixa.mensagens[0],
              "Erro: o parâmetro \"Tipo de DAV....................................: \" não foi "
              "informado corretamente no arquivo de configuração TORVANEX.INI. Favor corrigir "
              "antes de continuar.");

    data::ParametrosImpressao.TipoDAV = "FORMULAS";
    try {
        EmitirTexto();
        ADD_FAILURE() << "no error";
    } catch (const data::ErroEntradaSaida& erro) {
        EXPECT_NE(std::string(erro.what()).find("Interfac01/Pedido.txt"), std::string::npos);
    }
    EXPECT_EQ(impressora.terminados, 0);
    EXPECT_EQ(impressora.abandonados, 2);
}

TEST_F(EmitirTextoTest, PrintManagerDeletesThePrintedFile) {
    ModoGerenciador = true;
    const std::string arquivo = pasta.Escrever("fila/davs.txt", "x\n");
    Parametros({"3", arquivo.c_str(), "usuario", "PDF", "GERENCIMPRESSAO"});
    TForm1 janela;
    Form1 = &janela;
    EmitirTexto();
    EXPECT_EQ(impressora.textos.at(0).texto, "x");
    EXPECT_FALSE(std::filesystem::exists(arquivo));
    EXPECT_TRUE(caixa.mensagens.empty());

    // A file that is gone already cannot be deleted: the user is told, the run goes on.
    pasta.Escrever("fila/davs.txt", "x\n");
    std::filesystem::remove(arquivo);
    data::ParametrosImpressao.QdeCopias = 0;
    EmitirTexto();
    EXPECT_EQ(caixa.mensagens,
              std::vector<std::string>{"Erro ao tentar imprimir o arquivo \"" + arquivo + "\""});
    Form1 = nullptr;
}

}  // namespace
}  // namespace emitdav::driver
