#include "driver/executar_trabalho.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/mensagens.h"
#include "driver/corrida_teste.h"
#include "driver/printing_surface_fake.h"

namespace emitdav::testes {
namespace {

class SemMensagens final : public data::MessageBox {
  public:
    void Show(const std::string& texto) override { mensagens.push_back(texto); }
    std::vector<std::string> mensagens;
};

// The job's printer choice at every activation of the main window, on an in-memory surface
// whose default is HP DeskJet; the run ends when the Corrida goes.
class TrabalhoImpressaoTest : public ::testing::Test {
  protected:
    TrabalhoImpressaoTest() {
        superficie.impressoras = {"HP DeskJet", "HP LaserJet"};
        superficie.padrao = 0;
        driver::DefinirSuperficieImpressao(&superficie);
        data::DefinirMessageBox(&caixa);
    }
    ~TrabalhoImpressaoTest() override {
        driver::DefinirSuperficieImpressao(nullptr);
        data::DefinirMessageBox(nullptr);
    }

    PrintingSurfaceFake superficie;
    SemMensagens caixa;
};

TEST_F(TrabalhoImpressaoTest, ALaterActivationKeepsTheUsersDefaultOfTheStart) {
    {
        Corrida corrida({"3"});
        corrida.execucao.DadosEstacao.CaminhoRequisicao = "HP LaserJet";
        EXPECT_TRUE(corrida.trabalho.EscolherImpressora());
        // The user switched to another window and back during the run's second.
        EXPECT_TRUE(corrida.trabalho.EscolherImpressora());
    }
    EXPECT_EQ(superficie.padroesDefinidos,
              (std::vector<std::string>{"HP LaserJet", "HP LaserJet", "HP DeskJet"}));
    EXPECT_TRUE(caixa.mensagens.empty());
}

TEST_F(TrabalhoImpressaoTest, TheCloseRequestEndsTheRunWithoutChangingTheDefault) {
    {
        Corrida corrida({"3"});
        EXPECT_FALSE(corrida.trabalho.EscolherImpressora());
        EXPECT_TRUE(corrida.execucao.EncerrarPrograma);
    }
    // Putting back the default that never changed writes it once more, and nothing else.
    EXPECT_EQ(superficie.padroesDefinidos, std::vector<std::string>{"HP DeskJet"});
}

}  // namespace
}  // namespace emitdav::testes
